// Writing a file so that readers see either the file that was there or the whole new one, never a part.
//
// The new file is made beside the target under a short random name, created exclusively (never a name
// someone could have prepared), flushed to disk and renamed over the target; a replaced file's mode is
// kept. Devices, pipes and the files of /dev and /proc cannot be renamed over: they are written
// directly, as is a file of another user that this one may write (renaming would take it from its
// owner); a regular file written so is locked (flock) before it is emptied, so that writers of this
// library take it in turn and it ends as one writer's whole bytes. A target this user may not write is
// refused, whatever the folder would allow. A symbolic link is followed (the link stays, the file it names is
// replaced), except one of another user in a shared folder with the sticky bit (/tmp), which could point
// anywhere: such a link is refused.
//
// This is a static library of its own, linked into afx, the raw-file library and the hosts; none
// exports it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace atomicfile {

// Why path cannot be written, or empty when it can: no file name, a folder that does not exist or
// cannot be written, a target that is a folder or may not be written, a link that is not followed.
// Cheap: for callers that check before a long computation.
std::string WhyNotWritable(const std::string& path);

// Writes bytes to path. False with error set (a short text, no path) on any failure; the target is
// then as it was and no temporary file is left.
bool WriteFile(const std::string& path, std::string_view bytes, std::string& error);

// Lets produce(file) write the new file at the path it is given, then puts it in place as WriteFile
// does. produce returns an error text, empty on success. The path given is inside a private folder
// (mode 0700, random name, removed afterwards) made beside the target, or, for a target written
// directly, in the temporary directory, whence the file is copied into the target. An exception of
// produce removes that folder and goes on to the caller; the target stays as it was.
bool WriteFileWith(const std::string& path, const std::function<std::string(const std::string&)>& produce,
                   std::string& error);

} // namespace atomicfile
