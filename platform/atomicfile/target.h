// What a write to a path really writes to, and how: the examination shared by the checks and writes.
#pragma once

#include <string>
#include <sys/types.h>

namespace atomicfile::detail {

enum class Way {
    Replace, // a new file beside the target, renamed over it
    Direct,  // the target itself, opened for writing (devices, pipes, files that cannot be replaced)
};

struct Target {
    std::string path;   // the file written: the end of any chain of links
    std::string folder; // its folder
    Way way = Way::Replace;
    bool exists = false;
    bool regular = false; // an existing regular file (truncated when written directly)
    mode_t mode = 0;      // permission bits of the existing file, kept by the new one
};

// Fills target for a write to path; empty on success, else why path cannot be written.
std::string Examine(const std::string& path, Target& target);

// strerror of the error number, for messages.
std::string ErrorText(int error);

} // namespace atomicfile::detail
