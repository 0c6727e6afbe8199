// Writing outputs so that a failed write leaves no partial file behind and is always reported.
#pragma once

#include <functional>
#include <string>

namespace msnav::session {

// Writes content to path, or to standard output when path is empty. Throws HostError naming the file.
void WriteOutput(const std::string& path, const std::string& content);

// Lets write(file) produce the file at a path it is given (a private folder beside path, or path itself
// for a device or pipe), then puts it in place. write returns an error text, empty on success. On any
// failure nothing is left behind and HostError names path.
void WriteFileAtomically(const std::string& path,
                         const std::function<std::string(const std::string&)>& write);

// Throws HostError when path's directory does not exist or cannot be written, so that a long
// computation does not run for an output that cannot be made.
void CheckWritableDestination(const std::string& path);

} // namespace msnav::session
