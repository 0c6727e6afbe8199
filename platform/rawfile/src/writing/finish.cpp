// Finishing a file opened for writing: the mzML goes to a temporary file beside the target, is flushed
// to disk and renamed into place, so that a failed export leaves no partial file and an existing file
// at the target as it was.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "rawfile/rawfile.h"
#include "writing/write_data.h"

namespace rawfile {
namespace {

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A file-size limit raises SIGXFSZ, whose default action ends the process; while the file is written
// the signal is ignored so that the write reports EFBIG like a full disk, and the caller's disposition is
// put back afterwards.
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

bool WriteAll(int fd, const std::string& bytes) {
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

// Creates a fresh file beside the target (permissions from the umask, as for any new file).
int CreateTemporary(const std::filesystem::path& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                                 std::to_string(counter++) + ".tmp";
        tempPath = (target.parent_path() / name).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the file.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const std::filesystem::path target(path);
    IgnoreFileSizeSignal guard;
    std::string temp;
    const int fd = CreateTemporary(target, temp);
    if (fd < 0) {
        error = ErrnoText("cannot create a file beside the target");
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    if (!ok)
        error = ErrnoText("cannot write the file");
    if (ok && ::fsync(fd) != 0) {
        error = ErrnoText("cannot flush the file to disk");
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = ErrnoText("cannot close the file");
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = ErrnoText("cannot put the file in place");
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

namespace {
// Per thread: a file written on one thread does not overwrite the reason another thread's failed.
thread_local CString t_lastWriteError;
} // namespace

void NoteWriteResult(const CString& error) {
    t_lastWriteError = error;
}

} // namespace rawfile

CString RawfileGetLastWriteError() {
    return rawfile::t_lastWriteError;
}

// OnFinish(1) prepares the file: it succeeds for a file opened for writing that is not written yet.
// OnFinish(0) with the state words (1, 0) writes it; other state words or modes do nothing and report
// false. A file written once stays written: finishing it again reports success without writing.
// A file without its scan (no WriteInstScanIndex) is not written, since a run without spectra cannot be
// read back.
BOOL CRawfile::OnFinish(int mode) {
    if (!m_write)
        return FALSE;
    if (mode == 1)
        return m_write->written ? FALSE : TRUE;
    if (mode != 0 || m_nFinishState != 1 || m_nFinishMode != 0)
        return FALSE;
    if (m_write->written)
        return TRUE;
    if (!m_write->hasScan) {
        m_strWriteError = L"the file holds no scan";
        rawfile::NoteWriteResult(m_strWriteError);
        return FALSE;
    }
    std::string error;
    if (!rawfile::WriteFileAtomically(m_write->path.ToUtf8(), rawfile::MzmlDocument(*m_write), error)) {
        m_strOpenError = CString(error.c_str());
        m_strWriteError = m_strOpenError;
        rawfile::NoteWriteResult(m_strWriteError);
        return FALSE;
    }
    m_write->written = true;
    m_strWriteError = CString();
    rawfile::NoteWriteResult(m_strWriteError);
    return TRUE;
}

// There is no mapped view: the collected data stay in memory until the file is finished. A file opened
// for writing (and not yet written) or a run opened for reading without error is always "mapped".
BOOL CRawfile::ReMapViewOfFile() {
    if (m_write)
        return m_write->written ? FALSE : TRUE;
    return m_nMode == 0 && m_nOpenError == 0 ? TRUE : FALSE;
}
