// Memory mapping with POSIX calls.
#include "fast/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace msnav::rawfile::fast {
namespace {
// Pages read before they are given back: large enough that the system call is rare, small enough that
// the resident size stays a small fraction of a large run.
constexpr std::size_t kReleaseEvery = 8u << 20;

// Guarded mappings. A page of a mapped file past the file's end raises SIGBUS when it is touched: a run
// cut short by another program while it is being opened would end the process. The handler below maps
// a page of zeros over such a page of a guarded mapping and marks the mapping; the parse reads on
// (zeros are no markup it accepts) and the reader reports the changed file. Faults anywhere else go to
// the handler that was there before.
constexpr int kGuardSlots = 64;
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
GuardSlot g_guards[kGuardSlots];
struct sigaction g_previous {};
std::uintptr_t g_pageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : g_guards) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < slot.end.load(std::memory_order_acquire)) {
            const std::uintptr_t page = address / g_pageSize * g_pageSize;
            // The system call itself: a signal handler calls nothing that a sanitizer or the C
            // library may have wrapped.
            const long zeros = ::syscall(SYS_mmap, page, g_pageSize, PROT_READ,
                                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0L);
            if (zeros == (long)page) {
                slot.faulted.store(true, std::memory_order_release);
                return; // the read is done again, and finds zeros
            }
        }
    }
    // Not ours: what would have happened without this handler.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = (std::uintptr_t)::sysconf(_SC_PAGESIZE);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

// A free slot for the mapping, or -1 when every slot is taken (the mapping is then not guarded).
int Guard(const char* data, std::size_t size) {
    InstallBusErrorHandler();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (int i = 0; i < kGuardSlots; ++i) {
        std::uintptr_t expected = 0;
        if (g_guards[i].begin.compare_exchange_strong(expected, begin, std::memory_order_acq_rel)) {
            g_guards[i].faulted.store(false, std::memory_order_relaxed);
            g_guards[i].end.store(begin + size, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void Unguard(int slot) {
    if (slot < 0)
        return;
    g_guards[slot].end.store(0, std::memory_order_release);
    g_guards[slot].begin.store(0, std::memory_order_release);
}

} // namespace

std::string NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "the file does not exist" : std::strerror(errno);
    const char* what = S_ISREG(st.st_mode)    ? nullptr
                       : S_ISDIR(st.st_mode)  ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a file";
    if (!what)
        return {};
    return std::string("the run is ") + what + ", not a regular file (runs are read from files only)";
}

std::shared_ptr<MappedFile> MappedFile::Open(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer; whatever is opened is checked to be
    // a regular file before anything is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    std::size_t size = (std::size_t)st.st_size;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
    try {
        std::shared_ptr<MappedFile> file(new MappedFile(static_cast<const char*>(data), size, fd));
        file->m_guardSlot = Guard(file->m_data, size);
        return file;
    } catch (...) {
        ::munmap(data, size);
        ::close(fd);
        throw;
    }
}

std::shared_ptr<MappedFile> MappedFile::FromMemory(std::unique_ptr<char[]> bytes, std::size_t size) {
    if (!bytes || size == 0)
        return nullptr;
    std::shared_ptr<MappedFile> file(new MappedFile(bytes.get(), size, -1));
    file->m_memory = std::move(bytes);
    return file;
}

MappedFile::~MappedFile() {
    EndMapping();
    if (m_fd >= 0)
        ::close(m_fd);
}

void MappedFile::EndMapping() {
    if (m_memory || !m_data)
        return;
    // The faulted flag outlives the guard: Changed() is asked after the mapping is gone too.
    if (m_guardSlot >= 0 && g_guards[m_guardSlot].faulted.load(std::memory_order_acquire))
        m_faulted = true;
    Unguard(m_guardSlot);
    m_guardSlot = -1;
    ::munmap(const_cast<char*>(m_data), m_size);
    m_data = nullptr;
}

void MappedFile::Unmap() {
    EndMapping();
}

bool MappedFile::Changed() const {
    if (m_memory)
        return false;
    if (m_faulted || (m_guardSlot >= 0 && g_guards[m_guardSlot].faulted.load(std::memory_order_acquire)))
        return true;
    struct stat st {};
    return ::fstat(m_fd, &st) != 0 || (std::uint64_t)st.st_size != (std::uint64_t)m_size;
}

bool MappedFile::ReadAt(std::uint64_t offset, std::size_t size, char* out) const {
    if (offset > m_size || size > m_size - offset)
        return false;
    if (m_memory) {
        std::memcpy(out, m_data + offset, size);
        return true;
    }
    while (size > 0) {
        ssize_t n = ::pread(m_fd, out, size, (off_t)offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // an error, or the file is shorter now than when it was opened
        out += n;
        offset += (std::uint64_t)n;
        size -= (std::size_t)n;
    }
    return true;
}

void MappedFile::ReleasePages() const {
    if (m_memory || !m_data)
        return;
    ::madvise(const_cast<char*>(m_data), m_size, MADV_DONTNEED);
    m_readSinceRelease = 0;
}

void MappedFile::ReleaseRange(std::size_t begin, std::size_t end) const {
    if (m_memory || !m_data || end > m_size)
        return;
    static const std::size_t page = (std::size_t)::sysconf(_SC_PAGESIZE);
    const auto base = reinterpret_cast<std::uintptr_t>(m_data);
    const std::uintptr_t first = (base + begin + page - 1) / page * page;
    const std::uintptr_t last = (base + end) / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void MappedFile::NoteRead(std::size_t bytes) const {
    m_readSinceRelease += bytes;
    if (m_readSinceRelease >= kReleaseEvery)
        ReleasePages();
}

} // namespace msnav::rawfile::fast
