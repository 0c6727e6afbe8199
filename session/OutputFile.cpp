// The host's outputs go through the one atomic-file writer of the platform (atomicfile/atomic_file.h); this
// file only turns its error texts into HostError naming the file.
#include "session/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomicfile/atomic_file.h"
#include "session/HostError.h"

namespace msnav::session {

namespace {

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
    throw OutputError("cannot write " + Quoted(path) + ": " + why);
}

} // namespace

void CheckWritableDestination(const std::string& path) {
    const std::string why = atomicfile::WhyNotWritable(path);
    if (!why.empty())
        CannotWrite(path, why);
}

void WriteFileAtomically(const std::string& path,
                         const std::function<std::string(const std::string&)>& write) {
    std::string error;
    if (!atomicfile::WriteFileWith(path, write, error))
        CannotWrite(path, error);
}

void WriteOutput(const std::string& path, const std::string& content) {
    if (path.empty()) {
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
            std::fflush(stdout) != 0)
            throw OutputError("cannot write to standard output: " + ErrnoText(errno));
        return;
    }
    std::string error;
    if (!atomicfile::WriteFile(path, content, error))
        CannotWrite(path, error);
}

} // namespace msnav::session
