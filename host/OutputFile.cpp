#include "host/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "host/HostError.h"

namespace msnav::host {
namespace fs = std::filesystem;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

namespace {

std::string TempPathBeside(const std::string& path) {
    fs::path target(path);
    std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid());
    return (target.parent_path() / name).string();
}

std::string WriteBytes(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return ErrnoText(errno);
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok ? std::string() : ErrnoText(error ? error : EIO);
}

} // namespace

void CheckWritableDestination(const std::string& path) {
    fs::path target(path);
    if (target.filename().empty())
        throw HostError("cannot write " + Quoted(path) + ": not a file name");
    fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(directory, ec))
        throw HostError("cannot write " + Quoted(path) + ": no such directory");
    if (fs::is_directory(target, ec))
        throw HostError("cannot write " + Quoted(path) + ": is a directory");
    if (::access(directory.c_str(), W_OK) != 0)
        throw HostError("cannot write " + Quoted(path) + ": " + ErrnoText(errno));
}

void WriteFileAtomically(const std::string& path,
                         const std::function<std::string(const std::string&)>& write) {
    CheckWritableDestination(path);
    std::string temp = TempPathBeside(path);
    std::string error = write(temp);
    if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        error = ErrnoText(errno);
    if (!error.empty()) {
        std::remove(temp.c_str());
        throw HostError("cannot write " + Quoted(path) + ": " + error);
    }
}

void WriteOutput(const std::string& path, const std::string& content) {
    if (path.empty()) {
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
            std::fflush(stdout) != 0)
            throw HostError("cannot write to standard output: " + ErrnoText(errno));
        return;
    }
    WriteFileAtomically(path, [&](const std::string& temp) { return WriteBytes(temp, content); });
}

} // namespace msnav::host
