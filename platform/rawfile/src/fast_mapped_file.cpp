// Memory mapping with POSIX calls.
#include "fast_mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace rawfile::fast {
namespace {
// Pages read before they are given back: large enough that the system call is rare, small enough that
// the resident size stays a small fraction of a large run.
constexpr std::size_t kReleaseEvery = 8u << 20;
} // namespace

std::shared_ptr<MappedFile> MappedFile::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    std::size_t size = (std::size_t)st.st_size;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping keeps the file
    if (data == MAP_FAILED)
        return nullptr;
    ::madvise(data, size, MADV_SEQUENTIAL);
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<const char*>(data), size));
}

std::shared_ptr<MappedFile> MappedFile::FromMemory(std::unique_ptr<char[]> bytes, std::size_t size) {
    if (!bytes || size == 0)
        return nullptr;
    std::shared_ptr<MappedFile> file(new MappedFile(bytes.get(), size));
    file->m_memory = std::move(bytes);
    return file;
}

MappedFile::~MappedFile() {
    if (!m_memory)
        ::munmap(const_cast<char*>(m_data), m_size);
}

void MappedFile::ReleasePages() const {
    if (m_memory)
        return;
    ::madvise(const_cast<char*>(m_data), m_size, MADV_DONTNEED);
    m_readSinceRelease = 0;
}

void MappedFile::ReleaseRange(std::size_t begin, std::size_t end) const {
    if (m_memory || end > m_size)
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
