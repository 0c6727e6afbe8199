// Streaming decompression with zlib, a megabyte in and out at a time, into an unnamed temporary file
// read back through /proc/self/fd.
#include "gzip/unpacked_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace msnav::rawfile::gzip {
namespace {

// Turns a gzip file into a plain one on disk that later readers can open by path. Inflate opens
// the source, makes the target, then loops: refill the input buffer once it is used up, inflate
// one buffer of output, write it. Small owning types release the source descriptor and the zlib
// state on every return, and the UnpackedFile under construction does the same for the target, so
// a failure half way leaves no partial result.
constexpr std::size_t kChunk = std::size_t(1) << 20;
// The decompressed run is not let fill the temporary folder: it stops with less than this left free,
// checked every kSpaceCheckEvery bytes written.
constexpr std::uint64_t kSpareSpace = std::uint64_t(256) << 20;
constexpr std::uint64_t kSpaceCheckEvery = std::uint64_t(64) << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

class Inflater {
public:
    Inflater() { m_ok = inflateInit2(&m_stream, 15 + 16) == Z_OK; } // 15 + 16: gzip framing only
    ~Inflater() {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    // Not copyable, because zlib's state is released through this one stream and a copy would
    // release it a second time.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool Ok() const { return m_ok; }
    z_stream& Stream() { return m_stream; }

private:
    // Zeroed before inflateInit2 runs: null allocator fields select zlib's own allocation, and an
    // avail_in of 0 makes the first pass of the decompression loop read input.
    z_stream m_stream{};
    bool m_ok = false;
};

std::string TemporaryFolder() {
    // The error_code overload does not throw when TMPDIR names no usable directory; /tmp is taken
    // instead.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : folder.string();
}

std::string NoRoom(const std::string& folder) {
    return "the decompressed run does not fit in the temporary folder " + folder +
           " (set TMPDIR to a folder with more room)";
}

// Reads up to size bytes; the count read, 0 at the end, -1 on an error.
ssize_t ReadSome(int fd, unsigned char* out, std::size_t size) {
    for (;;) {
        // A read interrupted by a signal before it delivers data is repeated, so EINTR never
        // reaches the caller as a failure.
        const ssize_t got = ::read(fd, out, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// A write may take only part of the data: if 1,000,000 of 1,048,576 bytes are taken, the loop goes
// on with the remaining 48,576.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= (std::size_t)put;
    }
    return true;
}

bool AllZero(const unsigned char* data, std::size_t size) {
    return std::all_of(data, data + size, [](unsigned char c) { return c == 0; });
}

} // namespace

UnpackedFile::~UnpackedFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    // m_named is set only once the file has been created, so an object abandoned earlier unlinks
    // nothing.
    if (m_named)
        ::unlink(m_path.c_str());
}

std::shared_ptr<UnpackedFile> UnpackedFile::Inflate(const std::string& path, std::string& problem) {
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        problem = "the file cannot be read (" + std::string(std::strerror(errno)) + ")";
        return nullptr;
    }
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::string folder = TemporaryFolder();
    // The constructor is private, which rules out make_shared. Owning the object from here on lets
    // each early return close, and if named remove, the target.
    std::shared_ptr<UnpackedFile> out(new UnpackedFile());
    out->m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // The descriptor must stay open as long as the path is used, since the path goes through it.
    // Opening that path gives a reader its own file position, apart from the one the writes below
    // advance.
    if (out->m_fd >= 0 && ::access(("/proc/self/fd/" + std::to_string(out->m_fd)).c_str(), R_OK) == 0) {
        out->m_path = "/proc/self/fd/" + std::to_string(out->m_fd);
    } else {
        // No unnamed files on this file system, or no /proc: a named file, removed when closed.
        if (out->m_fd >= 0)
            ::close(out->m_fd);
        std::string name = folder + "/msnav-run-XXXXXX";
        out->m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (out->m_fd < 0) {
            problem = "the run cannot be decompressed: no temporary file can be made in " + folder + " (" +
                      std::strerror(errno) + ")";
            return nullptr;
        }
        // Copied only now because mkostemp replaces the X characters of name in place.
        out->m_path = name;
        out->m_named = true;
    }

    Inflater inflater;
    if (!inflater.Ok()) {
        problem = "out of memory";
        return nullptr;
    }
    z_stream& z = inflater.Stream();
    std::vector<unsigned char> input(kChunk), output(kChunk);
    // Starts false, so an empty input is reported as cut short rather than accepted as a finished
    // run.
    bool ended = false; // the last member read to its end
    bool atEnd = false; // the compressed file read to its end
    std::uint64_t nextSpaceCheck = kSpaceCheckEvery;
    for (;;) {
        if (z.avail_in == 0 && !atEnd) {
            const ssize_t got = ReadSome(in.Get(), input.data(), input.size());
            if (got < 0) {
                problem = "the file cannot be read (" + std::string(std::strerror(errno)) + ")";
                return nullptr;
            }
            atEnd = got == 0;
            z.next_in = input.data();
            z.avail_in = (uInt)got;
        }
        if (ended) {
            // After a member: another member, padding of zeros, or the end.
            if (z.avail_in == 0 && atEnd)
                break;
            if (z.avail_in == 0)
                continue;
            // A gzip member begins with 0x1f, so another first byte can only be padding or foreign
            // data. Padding has to be zero up to the end of the file, hence the further reads
            // here.
            if (z.next_in[0] != 0x1f) {
                bool zeros = AllZero(z.next_in, z.avail_in);
                while (zeros && !atEnd) {
                    const ssize_t got = ReadSome(in.Get(), input.data(), input.size());
                    atEnd = got <= 0;
                    zeros = got <= 0 || AllZero(input.data(), (std::size_t)got);
                }
                if (zeros)
                    break;
                problem = "the gzip-compressed run is followed by bytes that are not gzip data";
                return nullptr;
            }
            // Resetting keeps zlib's allocations and leaves next_in and avail_in alone, so the
            // next member continues from the bytes already buffered.
            if (inflateReset(&z) != Z_OK) {
                problem = "the gzip-compressed run cannot be decompressed";
                return nullptr;
            }
            ended = false;
        }
        if (z.avail_in == 0 && atEnd) {
            problem = "the gzip-compressed run is cut short: it ends inside its compressed data";
            return nullptr;
        }
        // The whole output buffer is offered each time. When it fills before the input is used up,
        // the next pass skips reading and carries on with the rest.
        z.next_out = output.data();
        z.avail_out = (uInt)output.size();
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = output.size() - z.avail_out;
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
            const std::string what = z.msg ? z.msg : "not gzip data";
            if (what.find("check") != std::string::npos)
                problem = "the gzip-compressed run is damaged: its check sum does not match its data (" +
                          what + ")";
            else
                problem = "the gzip-compressed run is damaged (" + what + ")";
            return nullptr;
        }
        if (status == Z_MEM_ERROR) {
            problem = "out of memory";
            return nullptr;
        }
        // Written before the end status is looked at, because the call that returns Z_STREAM_END
        // can also deliver the member's last bytes.
        if (produced > 0) {
            if (!WriteAll(out->m_fd, output.data(), produced)) {
                problem = errno == ENOSPC || errno == EDQUOT ? NoRoom(folder)
                                                             : "the run cannot be decompressed into " +
                                                                   folder + " (" + std::strerror(errno) + ")";
                return nullptr;
            }
            out->m_size += produced;
            if (out->m_size >= nextSpaceCheck) {
                // Counted from the size reached, not from the previous mark: a check made at 64.5
                // MiB puts the next one at 128.5 MiB.
                nextSpaceCheck = out->m_size + kSpaceCheckEvery;
                struct statvfs space;
                // f_bavail counts blocks of f_frsize bytes that unprivileged users may take. With
                // 4,096-byte blocks, 65,536 free blocks are exactly 256 MiB and pass, while 65,535
                // stop the run. If the query itself fails, decompression goes on.
                if (::fstatvfs(out->m_fd, &space) == 0 &&
                    (std::uint64_t)space.f_bavail * space.f_frsize < kSpareSpace) {
                    problem = NoRoom(folder);
                    return nullptr;
                }
            }
        }
        // Z_BUF_ERROR only means this call could make no progress, so the loop continues with
        // fresh input or output space.
        if (status == Z_STREAM_END)
            ended = true;
        else if (status != Z_OK && status != Z_BUF_ERROR) {
            problem = "the gzip-compressed run cannot be decompressed";
            return nullptr;
        }
    }
    // Reached by well-formed gzip data whose members all decompress to nothing.
    if (out->m_size == 0) {
        problem = "the gzip-compressed file holds nothing";
        return nullptr;
    }
    return out;
}

} // namespace msnav::rawfile::gzip
