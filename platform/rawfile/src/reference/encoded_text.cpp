// Reads the spectrum from its offset in steps until its arrays are passed, with the fast reader's tag
// scanner (it never reads outside the bytes it is given).
#include "reference/encoded_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "records/array_problems.h"
#include "text/base64.h"
#include "text/xml.h"

namespace msnav::rawfile {
namespace {

// A spectrum's markup and arrays are read in one go up to this size, and the check given up beyond
// it (the backend's own limits apply then).
constexpr std::size_t kMostChecked = 256u << 20;

class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Up to size bytes from offset (fewer at the end of the file).
    std::string Read(std::int64_t offset, std::size_t size) const {
        std::string out(size, '\0');
        std::size_t have = 0;
        while (m_fd >= 0 && have < size) {
            ssize_t n = ::pread(m_fd, out.data() + have, size - have, (off_t)(offset + (std::int64_t)have));
            if (n <= 0)
                break;
            have += (std::size_t)n;
        }
        out.resize(have);
        return out;
    }

private:
    int m_fd;
};

bool IsMz(std::string_view element) {
    return element.find("MS:1000514") != std::string_view::npos ||
           element.find("m/z array") != std::string_view::npos;
}

// True when the zlib stream inflates to more than `most` bytes; counted in a small buffer, so that a
// stream that would inflate to gigabytes (the backend inflates all of it) costs no memory here.
bool InflatesBeyond(const unsigned char* in, std::size_t size, unsigned long long most) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    unsigned char out[1 << 16];
    unsigned long long total = 0;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = (uInt)std::min<std::size_t>(size, UINT32_MAX);
    bool beyond = false;
    for (;;) {
        z.next_out = out;
        z.avail_out = sizeof out;
        const int r = inflate(&z, Z_NO_FLUSH);
        total += sizeof out - z.avail_out;
        if (total > most) {
            beyond = true;
            break;
        }
        if (r != Z_OK)
            break; // the end of the stream, or damage the backend reports
    }
    inflateEnd(&z);
    return beyond;
}

// The bytes an array inflates to at most, from what its markup declares; 0 when it does not say
// (numpress, whose size varies, or no zlib).
unsigned long long InflatedBytes(std::string_view arrayMarkup, unsigned long long count) {
    auto has = [&](const char* accession) { return arrayMarkup.find(accession) != std::string_view::npos; };
    if (!has("MS:1000574") || has("MS:100231") || has("MS:100274"))
        return 0;
    return count * (has("MS:1000521") || has("MS:1000519") ? 4 : 8);
}

// The check over bytes that hold the whole spectrum; false in done when they do not reach its end.
std::string CheckIn(const std::string& bytes, bool& complete) {
    complete = false;
    Cursor c(bytes.data(), bytes.data() + bytes.size());
    Tag tag;
    if (!c.Next(tag) || tag.kind == Tag::End)
        return {};
    const std::string_view root = tag.name; // spectrum or scan
    unsigned long long defaultCount = 0;
    if (!ParseCount(tag.Get(root == "scan" ? "peaksCount" : "defaultArrayLength"), defaultCount))
        defaultCount = 0;
    if (tag.kind == Tag::Empty) {
        complete = true;
        return {};
    }
    std::string_view encodedLength, arrayLength;
    bool lengthGiven = false, countGiven = false, mz = false;
    const char* arrayStart = nullptr;
    std::vector<unsigned char> decoded;
    while (c.Next(tag)) {
        if (tag.kind == Tag::End) {
            if (tag.name == root || (root == "scan" && tag.Is("peaks"))) {
                complete = true;
                return {};
            }
            continue;
        }
        if (tag.Is("scan") && root == "scan") { // a nested scan: this one's peaks came before it
            complete = true;
            return {};
        }
        if (tag.Is("binaryDataArray")) {
            encodedLength = tag.Get("encodedLength", &lengthGiven);
            arrayLength = tag.Get("arrayLength", &countGiven);
            arrayStart = tag.begin;
            continue;
        }
        const bool peaks = tag.Is("peaks");
        if (!(tag.Is("binary") || peaks) || tag.kind == Tag::Empty)
            continue;
        // What the array may inflate to: mzXML pairs of the precision given, mzML by its terms.
        unsigned long long count = defaultCount, inflated = 0;
        if (countGiven && !ParseCount(arrayLength, count))
            count = 0;
        if (peaks) {
            if (RawEquals(tag.Get("compressionType"), "zlib"))
                inflated = count * 2 * (RawEquals(tag.Get("precision"), "64") ? 8 : 4);
        } else if (arrayStart) {
            inflated =
                InflatedBytes(std::string_view(arrayStart, (std::size_t)(tag.begin - arrayStart)), count);
        }
        if (peaks)
            mz = true; // one array of pairs
        else
            mz = arrayStart && IsMz(std::string_view(arrayStart, (std::size_t)(tag.begin - arrayStart)));
        const std::string_view text = c.Text();
        if (c.Position() >= c.End())
            return {}; // the text goes on past these bytes
        decoded.resize(Base64DecodedBound(text.size()));
        std::size_t length = 0;
        if (!DecodeBase64(text, decoded.data(), length))
            return problems::NotBase64(mz);
        if (!peaks && lengthGiven) {
            unsigned long long declared = 0;
            if (!ParseCount(encodedLength, declared) || declared != text.size())
                return problems::WrongEncodedLength(mz, encodedLength, text.size());
        }
        if (inflated > 0 && InflatesBeyond(decoded.data(), length, inflated))
            return problems::MoreThanDeclared(mz, count);
        countGiven = false;
    }
    return {};
}

} // namespace

std::string CheckEncodedArrays(const std::string& path, std::int64_t offset) {
    if (offset < 0)
        return {};
    File file(path);
    for (std::size_t size = 64u << 10; size <= kMostChecked; size *= 4) {
        const std::string bytes = file.Read(offset, size);
        bool complete = false;
        std::string problem = CheckIn(bytes, complete);
        if (!problem.empty() || complete || bytes.size() < size)
            return problem;
    }
    return {};
}

} // namespace msnav::rawfile
