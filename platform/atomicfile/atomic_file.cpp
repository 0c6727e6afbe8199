// Writing through a new file beside the target, or directly where the target cannot be replaced.
#include "atomicfile/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "target.h"

namespace atomicfile {
namespace {
using detail::ErrorText;
using detail::Target;
using detail::Way;

// Short, so that a target name of the longest length a folder takes still leaves room for it.
constexpr const char* kPrefix = ".msnav-";
constexpr int kRandomLetters = 10;
constexpr int kAttempts = 100;

// A file-size limit raises SIGXFSZ, whose default action ends the process; while the file is written
// the signal is ignored so that the write reports EFBIG like a full disk, and the caller's disposition
// is put back afterwards.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_restore = sigaction(SIGXFSZ, &ignore, &m_previous) == 0;
    }
    ~IgnoreFileSizeSignal() {
        if (m_restore)
            sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

private:
    struct sigaction m_previous {};
    bool m_restore = false;
};

std::string RandomName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLetters];
    if (::getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) {
        std::random_device device;
        for (unsigned char& b : bytes)
            b = (unsigned char)device();
    }
    std::string name = kPrefix;
    for (unsigned char b : bytes)
        name += letters[b % (sizeof letters - 1)];
    return name;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += (std::size_t)n;
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the file.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The permission bits a new file takes over from the one it replaces (never set-id bits).
mode_t KeptMode(const Target& target) {
    return target.mode & 01777;
}

// Flushes and closes fd; false with error set.
bool FlushAndClose(int fd, bool mustSync, std::string& error) {
    bool ok = true;
    // Pipes and terminals cannot be synced, and need not be.
    if (::fsync(fd) != 0 && (mustSync || (errno != EINVAL && errno != EROFS && errno != ENOTSUP))) {
        error = "cannot flush the file to disk: " + ErrorText(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = "cannot close the file: " + ErrorText(errno);
        ok = false;
    }
    return ok;
}

// Opens a target written in place. A regular file is locked first (other writers of this library wait
// for it) and only then emptied: two writers at once each write a whole file in turn, and the last one's
// stays, never the first one's bytes under the tail of the other's. -1 with error set.
int OpenDirectly(const Target& target, std::string& error) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file: " + ErrorText(errno);
        return -1;
    }
    if (!target.regular)
        return fd;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A file system without locks still gets the whole write of this writer.
    if ((locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP) || ::ftruncate(fd, 0) != 0) {
        error = (locked != 0 ? "cannot lock the file: " : "cannot empty the file: ") + ErrorText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteDirectly(const Target& target, std::string_view bytes, std::string& error) {
    const int fd = OpenDirectly(target, error);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, bytes)) {
        error = "cannot write the file: " + ErrorText(errno);
        ::close(fd);
        return false;
    }
    return FlushAndClose(fd, false, error); // closing lets the next writer in
}

// Copies the file at from into a target written in place, a piece at a time (a library of gigabytes
// is never held in memory).
bool CopyDirectly(const std::string& from, const Target& target, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        error = "the file was not written: " + ErrorText(errno);
        return false;
    }
    const int fd = OpenDirectly(target, error);
    if (fd < 0) {
        ::close(in);
        return false;
    }
    std::string buffer(1 << 20, '\0');
    bool ok = true;
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read the file back: " + ErrorText(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (!WriteAll(fd, std::string_view(buffer.data(), (std::size_t)n))) {
            error = "cannot write the file: " + ErrorText(errno);
            ok = false;
        }
    }
    ::close(in);
    if (!ok) {
        ::close(fd);
        return false;
    }
    return FlushAndClose(fd, false, error);
}

// A new file in folder under a random name, created exclusively; -1 with errno set.
int CreateBeside(const std::string& folder, std::string& created) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        created = Join(folder, RandomName());
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool Replace(const Target& target, std::string_view bytes, std::string& error) {
    std::string temp;
    const int fd = CreateBeside(target.folder, temp);
    if (fd < 0) {
        error = "cannot create a file beside the target: " + ErrorText(errno);
        return false;
    }
    bool ok = true;
    if (target.exists && ::fchmod(fd, KeptMode(target)) != 0) {
        error = "cannot keep the mode of the file: " + ErrorText(errno);
        ok = false;
    }
    if (ok && !WriteAll(fd, bytes)) {
        error = "cannot write the file: " + ErrorText(errno);
        ok = false;
    }
    if (!ok)
        ::close(fd);
    else
        ok = FlushAndClose(fd, true, error);
    if (ok && std::rename(temp.c_str(), target.path.c_str()) != 0) {
        error = "cannot put the file in place: " + ErrorText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(target.folder);
    return true;
}

// The name the producer writes inside the private folder: the target's extension kept, for producers
// that go by it.
std::string ProducedName(const std::string& target) {
    const std::string extension = std::filesystem::path(target).extension().string();
    return "new" + (extension.size() <= 16 ? extension : std::string());
}

bool FlushFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "the file was not written: " + ErrorText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the file was not written";
        return false;
    }
    return FlushAndClose(fd, true, error);
}

// A folder of this process's own, under a random name in base (mode 0700: nobody else can put or
// change anything in it); empty with errno set when it cannot be made.
std::string MakePrivateFolder(const std::string& base) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string folder = Join(base, RandomName());
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            return "";
    }
    errno = EEXIST;
    return "";
}

// The temporary directory, for files made on the way to a device or pipe.
std::string TemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir == '/' ? std::string(dir) : std::string("/tmp");
}

// The producer writes into a private folder: beside the target, whence the file is renamed over it,
// or, for a target written directly, in the temporary directory, whence it is copied into the target
// (producers that rename into place themselves must never be handed a pipe).
bool ProduceThenPlace(const Target& target, const std::function<std::string(const std::string&)>& produce,
                      std::string& error) {
    const bool direct = target.way == Way::Direct;
    const std::string folder = MakePrivateFolder(direct ? TemporaryDirectory() : target.folder);
    if (folder.empty()) {
        error = (direct ? "cannot create a temporary folder: " : "cannot create a file beside the target: ") +
                ErrorText(errno);
        return false;
    }
    const std::string file = Join(folder, ProducedName(target.path));
    try {
        error = produce(file);
    } catch (...) {
        // The producer gave up: the target stays as it was, and nothing of ours is left behind.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        throw;
    }
    bool ok = error.empty();
    if (ok && direct) {
        ok = CopyDirectly(file, target, error);
    } else if (ok) {
        ok = FlushFile(file, error);
        if (ok && target.exists && ::chmod(file.c_str(), KeptMode(target)) != 0) {
            error = "cannot keep the mode of the file: " + ErrorText(errno);
            ok = false;
        }
        if (ok && std::rename(file.c_str(), target.path.c_str()) != 0) {
            error = "cannot put the file in place: " + ErrorText(errno);
            ok = false;
        }
        if (ok)
            SyncFolder(target.folder);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec); // the folder is ours alone: whatever the producer left
    return ok;
}

} // namespace

bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
    Target target;
    error = detail::Examine(path, target);
    if (!error.empty())
        return false;
    IgnoreFileSizeSignal guard;
    return target.way == Way::Direct ? WriteDirectly(target, bytes, error) : Replace(target, bytes, error);
}

bool WriteFileWith(const std::string& path, const std::function<std::string(const std::string&)>& produce,
                   std::string& error) {
    Target target;
    error = detail::Examine(path, target);
    if (!error.empty())
        return false;
    IgnoreFileSizeSignal guard;
    return ProduceThenPlace(target, produce, error);
}

} // namespace atomicfile
