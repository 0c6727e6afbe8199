// Reading the index list: its offset is given near the end of the file, in <indexListOffset>.
#include "fast/index.h"

#include <algorithm>

#include "text/xml.h"

namespace msnav::rawfile::fast {
namespace {

// The checksum and closing tags follow the offset: a few hundred bytes at most in a sound file.
constexpr std::size_t kTail = 4096;

std::string_view Trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool ListOffset(const MappedFile& file, std::uint64_t& offset) {
    // A file no larger than kTail is searched whole; the test also keeps the unsigned subtraction
    // from wrapping.
    std::size_t from = file.Size() > kTail ? file.Size() - kTail : 0;
    std::string_view tail(file.Data() + from, file.Size() - from);
    constexpr std::string_view open = "<indexListOffset>";
    // The search runs backwards, so the last such tag in the tail counts when the text occurs more
    // than once.
    std::size_t at = tail.rfind(open);
    if (at == std::string_view::npos)
        return false;
    std::size_t close = tail.find('<', at + open.size());
    if (close == std::string_view::npos)
        return false;
    unsigned long long value = 0;
    if (!ParseCount(Trim(tail.substr(at + open.size(), close - at - open.size())), value))
        return false;
    constexpr std::string_view list = "<indexList";
    // The number comes from the file, so it is checked before it is used as a position. The room
    // left is found by subtraction, which cannot wrap once value is below the size. The name has
    // 10 characters, so at least 11 bytes must remain.
    if (value >= file.Size() || file.Size() - value < list.size() + 1)
        return false;
    std::string_view there(file.Data() + value, list.size() + 1);
    // The character after the name is needed too: "<indexListOffset>" also begins with
    // "<indexList", but there an 'O' follows and the offset is refused.
    char next = there.back();
    if (!there.starts_with(list) ||
        !(next == '>' || next == ' ' || next == '\n' || next == '\r' || next == '\t'))
        return false;
    offset = value;
    return true;
}

} // namespace

// After false, entries may hold what was read before the failure and listOffset may already be
// set, so a caller must go by the result.
bool ReadSpectrumIndex(const MappedFile& file, std::vector<IndexEntry>& entries, std::uint64_t& listOffset) {
    entries.clear();
    if (!ListOffset(file, listOffset))
        return false;
    Cursor c(file.Data() + listOffset, file.Data() + file.Size());
    Tag list;
    if (!c.Next(list) || !list.IsStart("indexList"))
        return false;
    bool found = false;
    bool ok = ForEachChild(c, list, [&](const Tag& index) {
        // Indexes of other names, and a second one for spectra, are skipped without reading their
        // entries.
        if (!index.Is("index") || index.Get("name") != "spectrum" || found)
            return c.SkipElement(index);
        found = true;
        return ForEachChild(c, index, [&](const Tag& entry) {
            if (!entry.Is("offset") || entry.kind != Tag::Start)
                return false;
            IndexEntry e;
            e.idRef = entry.Get("idRef");
            unsigned long long value = 0;
            if (!ParseCount(Trim(c.Text()), value))
                return false;
            e.offset = value;
            entries.push_back(e);
            Tag end;
            // The end tag must follow the number directly; an element nested in the offset fails
            // the whole reading.
            return c.Next(end) && end.kind == Tag::End && end.Is("offset");
        });
    });
    return ok && found;
}

} // namespace msnav::rawfile::fast
