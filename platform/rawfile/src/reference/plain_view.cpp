// A read-only, seekable stream buffer over a file descriptor (pread, so the position is the buffer's
// own) that gives blanks for two byte ranges.
#include "reference/plain_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <streambuf>
#include <string_view>
#include <vector>

namespace msnav::rawfile {
namespace {

// Serves a file as a stream in which comments and, for a wrapped mzML run, the index wrapper read
// as spaces. OpenPlainView first finds the ranges to hide, with Comments and a search for the
// wrapper, then gives them with the descriptor to a MaskedFileBuffer inside a MaskedStream. Each
// refill reads raw bytes and overwrites the part of them that falls in a range. Since bytes are
// replaced and not removed, an offset in the view is the same offset in the file. The ranges must
// be sorted and disjoint before the buffer gets them, as its search depends on that.
class MaskedFileBuffer : public std::streambuf {
public:
    // blanks: sorted, disjoint [begin, end) ranges.
    MaskedFileBuffer(int fd, std::uint64_t size, std::vector<std::pair<std::uint64_t, std::uint64_t>> blanks)
        : m_fd(fd), m_size(size), m_blanks(std::move(blanks)), m_buffer(1 << 16) {}
    // The buffer owns the descriptor, which is why it cannot be copied: a second copy would close
    // it again.
    ~MaskedFileBuffer() override { ::close(m_fd); }
    MaskedFileBuffer(const MaskedFileBuffer&) = delete;
    MaskedFileBuffer& operator=(const MaskedFileBuffer&) = delete;

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // The next byte wanted lies just past the buffered ones: with 65536 bytes held from offset
        // 0, the refill starts at 65536. Before the first read the buffer is empty and this gives
        // m_bufferStart itself.
        return Fill(m_bufferStart + (std::uint64_t)(egptr() - eback())) ? traits_type::to_int_type(*gptr())
                                                                        : traits_type::eof();
    }
    // Turns each kind of offset into an absolute one for seekpos. The current position is that of
    // gptr(), not the end of what has been buffered.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        std::int64_t base = dir == std::ios_base::beg ? 0
                            : dir == std::ios_base::end
                                ? (std::int64_t)m_size
                                : (std::int64_t)(m_bufferStart + (std::uint64_t)(gptr() - eback()));
        return seekpos(pos_type(off_type(base + off)), which);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        // The end of the file is a valid position, where the next read gives end of file; one byte
        // further is refused. The sign is tested before the cast, which would turn a negative
        // position into a huge one.
        if (!(which & std::ios_base::in) || off_type(pos) < 0 || (std::uint64_t)off_type(pos) > m_size)
            return pos_type(off_type(-1));
        const std::uint64_t at = (std::uint64_t)off_type(pos);
        // A target among the buffered bytes only moves the read pointer, so short seeks cost no
        // read.
        if (at >= m_bufferStart && at < m_bufferStart + (std::uint64_t)(egptr() - eback())) {
            setg(eback(), eback() + (at - m_bufferStart), egptr());
            return pos;
        }
        m_bufferStart = at;
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data()); // filled on the next read
        return pos;
    }

private:
    bool Fill(std::uint64_t at) {
        if (at >= m_size)
            return false;
        // Never asks past the size taken at opening, so bytes appended to the file later stay out
        // of the view.
        std::size_t want = (std::size_t)std::min<std::uint64_t>(m_buffer.size(), m_size - at);
        std::size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(m_fd, m_buffer.data() + got, want - got, (off_t)(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (std::size_t)n;
        }
        if (got == 0)
            return false;
        // The first range that ends after at. With ranges [10, 20) and [50, 60) and at = 20, the
        // first is skipped because its end is exclusive. The search works because the ends of
        // sorted, disjoint ranges rise too.
        auto first = std::lower_bound(m_blanks.begin(), m_blanks.end(), at,
                                      [](const auto& range, std::uint64_t x) { return range.second <= x; });
        for (auto it = first; it != m_blanks.end() && it->first < at + got; ++it)
            Blank(at, got, it->first, it->second);
        m_bufferStart = at;
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return true;
    }
    // Clips the range to the buffered bytes: 50 bytes from offset 100 and the range [90, 110) give
    // ten spaces at the start of the buffer. Line breaks in a range become spaces as well.
    void Blank(std::uint64_t at, std::size_t got, std::uint64_t from, std::uint64_t to) {
        std::uint64_t begin = std::max(at, from), end = std::min(at + got, to);
        if (begin < end)
            std::memset(m_buffer.data() + (begin - at), ' ', (std::size_t)(end - begin));
    }

    int m_fd;
    std::uint64_t m_size;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_blanks;
    std::vector<char> m_buffer;
    // The file offset of eback(); each setg to a new piece of the file must go with a change of
    // this.
    std::uint64_t m_bufferStart = 0;
};

class MaskedStream : public std::istream {
public:
    // The base class is initialised before the member, so get() is called while the parameter
    // still holds the buffer.
    explicit MaskedStream(std::unique_ptr<MaskedFileBuffer> buffer)
        : std::istream(buffer.get()), m_buffer(std::move(buffer)) {}

private:
    std::unique_ptr<MaskedFileBuffer> m_buffer;
};

// On a short read out keeps only the bytes that came; the callers here go by its size, not by the
// result.
bool ReadAt(int fd, std::uint64_t at, std::size_t n, std::string& out) {
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, out.data() + got, n - got, (off_t)(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (std::size_t)r;
    }
    out.resize(got);
    return got == n;
}

} // namespace

// The comments of the document, from "<!--" to "-->" inclusive, read in pieces; CDATA sections are
// passed over (a "<!--" in one is text).
std::vector<std::pair<std::uint64_t, std::uint64_t>> Comments(int fd, std::uint64_t size) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> comments;
    enum { Text, Comment, CData } state = Text;
    std::uint64_t commentBegin = 0;
    constexpr std::size_t kPiece = 1 << 20;
    std::string buffer, more;
    std::uint64_t bufferAt = 0; // the file offset of buffer[0]
    std::size_t i = 0;          // buffer is passed up to here; a marker cut at the end waits
    for (std::uint64_t next = 0;;) {
        // Drops what has been passed and moves bufferAt along with it, so bufferAt plus an index
        // stays a file offset. Only a few bytes of a possible marker are carried over.
        buffer.erase(0, i);
        bufferAt += i;
        i = 0;
        ReadAt(fd, next, (std::size_t)std::min<std::uint64_t>(kPiece, size - next), more);
        if (more.empty() && next < size)
            break; // the file shrank: the check that follows the view fails on it
        buffer += more;
        next += more.size();
        const bool last = next >= size;
        for (;;) {
            if (state == Text) {
                std::size_t lt = buffer.find('<', i);
                if (lt == std::string::npos) {
                    i = buffer.size();
                    break;
                }
                // Nine bytes is the length of the longer marker. A piece that ends in "<!" waits,
                // and the next round sees it joined to what follows; in the last piece nothing can
                // follow, so it is judged as it stands.
                if (!last && buffer.size() - lt < 9) { // "<![CDATA[" may go on in the next piece
                    i = lt;
                    break;
                }
                if (buffer.compare(lt, 4, "<!--") == 0) {
                    state = Comment;
                    commentBegin = bufferAt + lt;
                    i = lt + 4;
                } else if (buffer.compare(lt, 9, "<![CDATA[") == 0) {
                    state = CData;
                    i = lt + 9;
                } else {
                    i = lt + 1;
                }
            } else {
                std::size_t at = buffer.find(state == Comment ? "-->" : "]]>", i);
                if (at == std::string::npos) {
                    // Keeps two bytes, as a three-byte terminator may be cut, but never goes back
                    // before i. If the buffer ends right after "<!--", i is 4 and size - 2 is 2:
                    // keeping that "--" would let a '>' in the next piece close the comment at
                    // once.
                    i = std::max(i, buffer.size() >= 2 ? buffer.size() - 2 : 0);
                    break;
                }
                // The range is recorded only when its end is found, so an unterminated comment is
                // not blanked.
                if (state == Comment)
                    comments.emplace_back(commentBegin, bufferAt + at + 3);
                state = Text;
                i = at + 3;
            }
        }
        if (last)
            break;
    }
    return comments;
}

std::shared_ptr<std::istream> OpenPlainView(const std::string& path, bool mzml) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The size and the reads at given offsets need a regular file; a directory or pipe gives null.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const std::uint64_t size = (std::uint64_t)st.st_size;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blanks = Comments(fd, size);
    if (mzml) {
        // The wrapper's start tag comes before the mzML element, within the first few kilobytes (comments
        // aside, which are blank already).
        std::string head;
        ReadAt(fd, 0, (std::size_t)std::min<std::uint64_t>(size, 1 << 16), head);
        // The head was read straight from the file, so its comments are blanked here too, or a tag
        // name in one could be taken for the real tag.
        for (const auto& [begin, end] : blanks)
            if (begin < head.size())
                std::fill(head.begin() + (std::ptrdiff_t)begin,
                          head.begin() + (std::ptrdiff_t)std::min<std::uint64_t>(end, head.size()), ' ');
        std::size_t wrapper = head.find("<indexedmzML");
        std::size_t root = head.find("<mzML", wrapper == std::string::npos ? 0 : wrapper);
        if (wrapper != std::string::npos && root != std::string::npos) {
            // The last "</mzML>", searched backwards in pieces (the index list after it can be large).
            constexpr std::size_t kPiece = 1 << 20;
            constexpr std::string_view kEnd = "</mzML>";
            for (std::uint64_t end = size; end > 0;) {
                std::uint64_t begin = end > kPiece ? end - kPiece : 0;
                std::string piece;
                // Reads seven bytes beyond end, into the piece searched before, so that an end tag
                // across the boundary is found whole.
                ReadAt(fd, begin, (std::size_t)(std::min<std::uint64_t>(size, end + kEnd.size()) - begin),
                       piece);
                std::size_t at = piece.rfind(kEnd);
                if (at != std::string::npos) {
                    // Both ranges are added together or not at all: hiding the start tag alone
                    // would leave the wrapper's end tag without a partner.
                    blanks.emplace_back(wrapper, root);
                    blanks.emplace_back(begin + at + kEnd.size(), size);
                    break;
                }
                end = begin;
            }
        }
        // Ranges sorted and disjoint again (the wrapper and the tail lie outside any comment).
        std::sort(blanks.begin(), blanks.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const auto& range : blanks) {
            // A comment between the wrapper's tag and the mzML element lies within the wrapper's
            // range: [20, 60) followed by [40, 50) must stay [20, 60), hence the larger of the two
            // ends.
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        blanks = std::move(merged);
    }
    // The descriptor now belongs to the stream and is closed when the last shared pointer to it
    // goes.
    return std::make_shared<MaskedStream>(std::make_unique<MaskedFileBuffer>(fd, size, std::move(blanks)));
}

} // namespace msnav::rawfile
