// The Content-Disposition header of a download, built so that no file name can add parameters to it.
#pragma once

#include <string>

namespace msnav::view {

// "attachment; filename=\"NAME\"; filename*=UTF-8''NAME": the first a plain ASCII form of fileName
// (every character outside letters, digits and " .-_()+,=@" as '_'), the second the whole name in UTF-8,
// percent-encoded (bytes that are not UTF-8, and control characters, as '_'), for browsers that read it.
std::string ContentDisposition(const std::string& fileName);

} // namespace msnav::view
