// Examining the target of a write: following links, refusing what may not be written, choosing between
// replacing the file and writing it directly.
#include "target.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile/atomic_file.h"

namespace atomicfile::detail {
namespace {

constexpr int kMostLinks = 40; // as the kernel follows at most

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A link of another user in a shared sticky folder (/tmp) may have been planted to point at a file of
// this user; the kernel refuses to follow those too (protected symlinks).
bool IsPlantedLink(const struct stat& link, const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

// Follows the links from path to the file they end at. Empty on success, else why not.
std::string FollowLinks(const std::string& path, std::string& end) {
    end = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat link {};
        if (::lstat(end.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return "";
        const std::string folder = FolderOf(end);
        if (IsPlantedLink(link, folder))
            return "a symbolic link of another user in a shared folder";
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(end.c_str(), buffer, sizeof buffer - 1);
        if (n < 0)
            return ErrorText(errno);
        const std::string to(buffer, (std::size_t)n);
        end = to.front() == '/' ? to : (folder == "/" ? "/" : folder + "/") + to;
    }
    return ErrorText(ELOOP);
}

std::string ExamineDirect(const std::string& path, Target& target) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ErrorText(errno);
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (::access(path.c_str(), W_OK) != 0)
        return ErrorText(errno);
    target.path = path;
    target.folder = FolderOf(path);
    target.way = Way::Direct;
    target.exists = true;
    target.regular = S_ISREG(st.st_mode);
    target.mode = st.st_mode & 07777;
    return "";
}

} // namespace

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string Examine(const std::string& path, Target& target) {
    target = Target{};
    if (path.empty() || path.back() == '/')
        return "not a file name";
    // The entries of /dev and /proc are not files of the user's: /dev/stdout leads through
    // /proc/self/fd to whatever standard output is, which must be written, not replaced.
    if (StartsWith(path, "/dev/") || StartsWith(path, "/proc/"))
        return ExamineDirect(path, target);
    std::string end;
    const std::string refused = FollowLinks(path, end);
    if (!refused.empty())
        return refused;
    struct stat st {};
    if (::lstat(end.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return ErrorText(errno);
        target.path = end;
        target.folder = FolderOf(end);
        struct stat dir {};
        if (::stat(target.folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return "no such directory";
        if (::access(target.folder.c_str(), W_OK | X_OK) != 0)
            return ErrorText(errno);
        return "";
    }
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (!S_ISREG(st.st_mode))
        return ExamineDirect(end, target); // a pipe, device or socket at the end of the links
    // A file the user may not write is not replaced, though the folder would let a rename do it.
    if (::access(end.c_str(), W_OK) != 0)
        return ErrorText(errno);
    target.path = end;
    target.folder = FolderOf(end);
    target.exists = true;
    target.regular = true;
    target.mode = st.st_mode & 07777;
    // Renaming over a file of another user would take it from them; a folder this user cannot write
    // has no room for the new file. Both are written in place.
    const bool othersFile = st.st_uid != ::geteuid() && ::geteuid() != 0;
    if (othersFile || ::access(target.folder.c_str(), W_OK | X_OK) != 0)
        target.way = Way::Direct;
    return "";
}

} // namespace atomicfile::detail

std::string atomicfile::WhyNotWritable(const std::string& path) {
    detail::Target target;
    return detail::Examine(path, target);
}
