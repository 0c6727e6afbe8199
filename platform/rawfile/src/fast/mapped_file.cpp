// Memory mapping with POSIX calls.
#include "fast/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace rawfile::fast {
namespace {
// Pages read before they are given back: large enough that the system call is rare, small enough that
// the resident size stays a small fraction of a large run.
constexpr std::size_t kReleaseEvery = 8u << 20;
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
        return std::shared_ptr<MappedFile>(new MappedFile(static_cast<const char*>(data), size, fd));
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
    if (!m_memory && m_data)
        ::munmap(const_cast<char*>(m_data), m_size);
    if (m_fd >= 0)
        ::close(m_fd);
}

void MappedFile::Unmap() {
    if (m_memory || !m_data)
        return;
    ::munmap(const_cast<char*>(m_data), m_size);
    m_data = nullptr;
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

} // namespace rawfile::fast
