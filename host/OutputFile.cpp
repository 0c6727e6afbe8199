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

std::string TempPathIn(const fs::path& directory) {
    return (directory / ("msnav-output.tmp-" + std::to_string(::getpid()))).string();
}

// Copies the file at from into the existing file (device, pipe) at to.
std::string CopyInto(const std::string& from, const fs::path& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return ErrnoText(errno);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        int error = errno;
        std::fclose(in);
        return ErrnoText(error);
    }
    char buffer[65536];
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    int error = ok ? 0 : errno;
    std::fclose(in);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok ? std::string() : ErrnoText(error ? error : EIO);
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

// What a write to path really writes to: the file at the end of a chain of symbolic links, so that
// replacing it keeps the links.
fs::path ResolvedTarget(const std::string& path) {
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            return resolved;
    }
    return target;
}

// Devices and pipes (/dev/stdout, a named pipe) are written in place: there is nothing to rename.
bool IsSpecialFile(const fs::path& target) {
    std::error_code ec;
    fs::file_status status = fs::status(target, ec);
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

} // namespace

void CheckWritableDestination(const std::string& path) {
    fs::path target = ResolvedTarget(path);
    if (IsSpecialFile(target)) {
        if (::access(target.c_str(), W_OK) != 0)
            throw HostError("cannot write " + Quoted(path) + ": " + ErrnoText(errno));
        return;
    }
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
    fs::path target = ResolvedTarget(path);
    // A device or pipe cannot be replaced by renaming (and writers that rename into place themselves
    // must never be handed one): the file is made in the temporary directory and copied into it.
    bool special = IsSpecialFile(target);
    std::error_code ec;
    fs::path tempDirectory = special ? fs::temp_directory_path(ec) : fs::path();
    if (special && ec)
        tempDirectory = "/tmp";
    std::string temp = special ? TempPathIn(tempDirectory) : TempPathBeside(target.string());
    std::string error = write(temp);
    if (error.empty())
        error = special ? CopyInto(temp, target)
                        : (std::rename(temp.c_str(), target.c_str()) == 0 ? "" : ErrnoText(errno));
    if (special)
        std::remove(temp.c_str());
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
