// The tag scanner. Every step checks the end of the range before it reads.
#include "text/xml.h"

#include "afx/string.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace msnav::rawfile {
namespace {

constexpr std::array<bool, 256> MakeSpace() {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = true;
    return t;
}
constexpr std::array<bool, 256> kSpace = MakeSpace();

// Characters that end a name inside a tag.
// Control characters cannot be part of a name either; counting them as ends keeps the vector and the
// byte-wise scans below in agreement.
constexpr std::array<bool, 256> MakeNameEnd() {
    std::array<bool, 256> t{};
    for (int c = 0; c <= 0x20; ++c)
        t[(std::size_t)c] = true;
    t['>'] = t['/'] = t['='] = t['<'] = t['"'] = t['\''] = true;
    return t;
}
constexpr std::array<bool, 256> kNameEnd = MakeNameEnd();

inline bool NameEnd(char c);

// The first byte of [p, end) that ends a name, or end. Sixteen bytes at a time where the processor
// has SSE2; names and values are read over in every tag of every header.
inline const char* FindNameEnd(const char* p, const char* end) {
#ifdef __SSE2__
    // Every byte that ends a name lies below 'A'; so do digits and ":-." inside names, which are rare
    // and looked at one by one.
    const __m128i below = _mm_set1_epi8('A' - 1);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v));
        while (mask) {
            const char* at = p + __builtin_ctz((unsigned)mask);
            if (NameEnd(*at))
                return at;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    while (p < end && !NameEnd(*p))
        ++p;
    return p;
}

// The first `quote` in [p, end), or end.
inline const char* FindByte(const char* p, const char* end, char quote) {
#ifdef __SSE2__
    const __m128i q = _mm_set1_epi8(quote);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, q)))
            return p + __builtin_ctz((unsigned)mask);
        p += 16;
    }
#endif
    while (p < end && *p != quote)
        ++p;
    return p;
}

inline bool Space(char c) {
    return kSpace[(unsigned char)c];
}
inline bool NameEnd(char c) {
    return kNameEnd[(unsigned char)c];
}

// The bytes of a tag, 64 at a time: which of them may end a name (every byte below 'A': the bytes that
// do end one, and the digits and ":-." that names rarely hold) and which are double quotes. With them
// a tag of the usual size is read in two to four vector loads instead of two vector searches for each
// attribute. The last bytes of the range are copied into a buffer padded with zeros, which end names
// and are no quotes, so nothing past the range is read.
class Marks {
public:
    // Over the marks a cursor keeps from tag to tag: a tag mostly begins within those of the one before.
    Marks(ByteMarks& state, const char* end) : m(state), m_end(end) {}

    // The first byte of [p, end) that ends a name, or end.
    const char* NameEndFrom(const char* p) {
        for (;;) {
            std::size_t offset = Offset(p);
            for (std::uint64_t bits = m.candidates >> offset; bits; bits &= bits - 1) {
                std::size_t at = offset + (std::size_t)__builtin_ctzll(bits);
                if (NameEnd(Bytes()[at]))
                    return m.base + at;
            }
            p = m.base + kWidth;
            if (p >= m_end)
                return m_end;
        }
    }

    // The first '"' in [p, end), or end.
    const char* QuoteFrom(const char* p) {
        for (;;) {
            std::size_t offset = Offset(p);
            if (std::uint64_t bits = m.quotes >> offset)
                return p + __builtin_ctzll(bits);
            p = m.base + kWidth;
            if (p >= m_end)
                return m_end;
        }
    }

    // Reads attributes of the usual shape, ` name="value"` with one blank before the name, from p
    // (before the range's end) into out while count < max (further ones are read over), and gives
    // where it stopped: at the first byte that is not such an attribute, or at an attribute whose
    // quotes lie beyond the 64 bytes from its blank. Each is what the byte-wise reading finds: the
    // first '"' after the blank is the opening quote only when the bytes between are a name and '='.
    // The quotes come one after the other from the mask, so one attribute does not wait on the
    // reading of the one before it.
    const char* UsualAttributes(const char* p, Attribute* out, int& count, int max) {
        // The marks are held in locals: the stores to out could otherwise alias them.
        const char* const end = m_end;
        for (bool reloaded = false;;) {
            std::size_t at = Offset(p);
            const char* const base = m.base;
            const char* const bytes = Bytes();
            const std::uint64_t candidates = m.candidates;
            const std::size_t marked = std::min<std::size_t>(kWidth, (std::size_t)(end - base));
            std::uint64_t quotes = m.quotes >> at << at;
            int n = count;
            for (;;) {
                if (bytes[at] != ' ') {
                    count = n;
                    return p;
                }
                // Both quotes must lie within these marks.
                if (quotes == 0 || (quotes & (quotes - 1)) == 0)
                    break;
                const std::size_t opening = (std::size_t)__builtin_ctzll(quotes);
                quotes &= quotes - 1;
                const std::size_t closing = (std::size_t)__builtin_ctzll(quotes);
                quotes &= quotes - 1;
                // The name: at least one byte, none that may end a name, then '=' just before the
                // quote (which itself ends names, so the shifted marks keep a bit).
                const std::size_t nameLength = opening - at - 2;
                if (nameLength - 1 >= kWidth ||
                    (std::size_t)__builtin_ctzll(candidates >> (at + 1)) != nameLength ||
                    bytes[opening - 1] != '=') {
                    count = n;
                    return p;
                }
                if (n < max)
                    out[n++] = {std::string_view(base + at + 1, nameLength),
                                std::string_view(base + opening + 1, closing - opening - 1)};
                at = closing + 1;
                p = base + at;
                reloaded = false;
                if (at >= marked)
                    break;
            }
            count = n;
            // Marks from p on; once only, when they already started there.
            if (p >= end || (reloaded && base == p))
                return p;
            Load(p);
            reloaded = true;
        }
    }

private:
    static constexpr std::size_t kWidth = sizeof(ByteMarks::tail);

    // Where p lies in the marks, loading them from p when it lies outside (p is inside the range).
    std::size_t Offset(const char* p) {
        // As integers: before the first load there is no base to subtract.
        std::size_t offset = (std::size_t)((std::uintptr_t)p - (std::uintptr_t)m.base);
        if (offset < kWidth)
            return offset;
        Load(p);
        return 0;
    }

    const char* Bytes() const { return m.copied ? m.tail : m.base; }

    void Load(const char* p) {
        const char* bytes = p;
        m.copied = (std::size_t)(m_end - p) < kWidth;
        if (m.copied) {
            std::memset(m.tail, 0, sizeof m.tail);
            std::memcpy(m.tail, p, (std::size_t)(m_end - p));
            bytes = m.tail;
        }
        std::uint64_t candidates = 0, quotes = 0;
        for (std::size_t i = 0; i < kWidth; i += 16) {
            std::uint64_t c, q;
            Classify16(bytes + i, c, q);
            candidates |= c << i;
            quotes |= q << i;
        }
        m.base = p;
        m.candidates = candidates;
        m.quotes = quotes;
    }

    static void Classify16(const char* p, std::uint64_t& candidates, std::uint64_t& quotes) {
#ifdef __SSE2__
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i below = _mm_set1_epi8('A' - 1);
        candidates = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v));
        quotes = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
#else
        candidates = quotes = 0;
        for (int i = 0; i < 16; ++i) {
            candidates |= (std::uint64_t)((unsigned char)p[i] < 'A') << i;
            quotes |= (std::uint64_t)(p[i] == '"') << i;
        }
#endif
    }

    ByteMarks& m;
    const char* m_end;
};

// One reference at the start of text ("&amp;..."): its replacement and length, or false.
bool Reference(std::string_view text, std::string& out, std::size_t& length) {
    std::size_t semi = text.find(';');
    if (semi == std::string_view::npos || semi > 12)
        return false;
    std::string_view name = text.substr(1, semi - 1);
    length = semi + 1;
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return false;
        unsigned long cp = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            cp = cp * (hex ? 16 : 10) + (unsigned long)d;
            if (cp > 0x10FFFF)
                return false;
        }
        if (cp == 0 || (cp >= 0xD800 && cp < 0xE000))
            return false;
        AfxAppendUtf8(out, (char32_t)cp);
    } else {
        return false;
    }
    return true;
}

// A decimal number of at most fifteen digits without exponent ("-435.1887"), the way strtod reads it:
// the digits make an integer below 2^53 and a power of ten up to 10^22 is a double exactly, so the one
// division rounds as strtod rounds the whole text. False for any other text.
bool ShortDecimal(std::string_view text, double& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        const unsigned d = (unsigned)(unsigned char)*p - '0';
        if (d <= 9) {
            digits = digits * 10 + d;
            ++count;
            fraction += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15)
        return false;
    const double v = (double)digits / kPowers[fraction];
    value = negative ? -v : v;
    return true;
}

} // namespace

std::string_view Tag::Get(std::string_view attribute, bool* found) const {
    for (int i = 0; i < count; ++i)
        if (attributes[i].name == attribute) {
            if (found)
                *found = true;
            return attributes[i].value;
        }
    if (found)
        *found = false;
    return {};
}

bool Cursor::SkipPast(std::string_view terminator) {
    std::string_view rest(m_pos, (std::size_t)(m_end - m_pos));
    std::size_t at = rest.find(terminator);
    if (at == std::string_view::npos) {
        m_pos = m_end;
        return Fail();
    }
    m_pos += at + terminator.size();
    return true;
}

// "<!DOCTYPE ...>", possibly with an internal subset in brackets.
bool Cursor::SkipDeclaration() {
    int brackets = 0;
    for (; m_pos < m_end; ++m_pos) {
        char c = *m_pos;
        if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '>' && brackets <= 0) {
            ++m_pos;
            return true;
        }
    }
    return Fail();
}

bool Cursor::ReadEndTag(Tag& tag) {
    tag.kind = Tag::End;
    tag.count = 0;
    const char* p = m_pos + 2;
    const char* name = p;
    p = FindNameEnd(p, m_end);
    tag.name = std::string_view(name, (std::size_t)(p - name));
    while (p < m_end && Space(*p))
        ++p;
    if (p >= m_end || *p != '>' || tag.name.empty())
        return Fail();
    tag.after = p + 1;
    m_pos = tag.after;
    return true;
}

bool Cursor::ReadStartTag(Tag& tag) {
    tag.kind = Tag::Start;
    int count = 0;
    const char* const end = m_end;
    const char* p = m_pos + 1;
    Marks marks(m_marks, end);
    const char* name = p;
    p = marks.NameEndFrom(p);
    tag.name = std::string_view(name, (std::size_t)(p - name));
    if (tag.name.empty())
        return Fail();
    for (;;) {
        if (p < end)
            p = marks.UsualAttributes(p, tag.attributes, count, Tag::kMaxAttributes);
        // Anything else byte by byte: blanks, the end of the tag, an attribute of another shape.
        while (p < end && Space(*p))
            ++p;
        if (p >= end)
            return Fail();
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= end || p[1] != '>')
                return Fail();
            tag.kind = Tag::Empty;
            p += 2;
            break;
        }
        const char* attrName = p;
        p = marks.NameEndFrom(p);
        std::string_view attr(attrName, (std::size_t)(p - attrName));
        while (p < end && Space(*p))
            ++p;
        if (attr.empty() || p >= end || *p != '=')
            return Fail();
        ++p;
        while (p < end && Space(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return Fail();
        const char quote = *p++;
        const char* valueEnd = quote == '"' ? marks.QuoteFrom(p) : FindByte(p, end, quote);
        if (valueEnd >= end)
            return Fail();
        if (count < Tag::kMaxAttributes)
            tag.attributes[count++] = {attr, std::string_view(p, (std::size_t)(valueEnd - p))};
        p = valueEnd + 1;
    }
    tag.count = count;
    tag.after = p;
    m_pos = p;
    return true;
}

bool Cursor::Next(Tag& tag) {
    while (!m_failed) {
        // Between the tags of a header there is mostly a line end: look at a few bytes before memchr.
        for (int i = 0; i < 4 && m_pos < m_end && *m_pos != '<'; ++i)
            ++m_pos;
        if (m_pos < m_end && *m_pos != '<') {
            const void* lt = std::memchr(m_pos, '<', (std::size_t)(m_end - m_pos));
            m_pos = lt ? static_cast<const char*>(lt) : m_end;
        }
        if (m_pos >= m_end)
            return false;
        tag.begin = m_pos;
        if (m_end - m_pos < 2)
            return Fail();
        char c = m_pos[1];
        if (c == '/')
            return ReadEndTag(tag);
        if (c == '?') {
            if (!SkipPast("?>"))
                return false;
            continue;
        }
        if (c == '!') {
            std::string_view rest(m_pos, (std::size_t)(m_end - m_pos));
            if (rest.starts_with("<!--")) {
                m_pos += 4;
                if (!SkipPast("-->"))
                    return false;
            } else if (rest.starts_with("<![CDATA[")) {
                m_pos += 9;
                if (!SkipPast("]]>"))
                    return false;
            } else if (!SkipDeclaration()) {
                return false;
            }
            continue;
        }
        return ReadStartTag(tag);
    }
    return false;
}

bool Cursor::SkipChildren(const Tag& start) {
    int depth = 1;
    Tag tag;
    while (Next(tag)) {
        if (tag.kind == Tag::Start)
            ++depth;
        else if (tag.kind == Tag::End && --depth == 0)
            // The element must end with its own name: a damaged tag name would otherwise let the skip
            // end at some other element's end tag and read a broken run as a valid one. (Only the
            // skipped element's own end is compared; the elements inside it are passed over.)
            return tag.name == start.name || Fail();
    }
    return Fail();
}

std::string_view Cursor::Text() {
    const void* lt = std::memchr(m_pos, '<', (std::size_t)(m_end - m_pos));
    const char* stop = lt ? static_cast<const char*>(lt) : m_end;
    std::string_view text(m_pos, (std::size_t)(stop - m_pos));
    m_pos = stop;
    return text;
}

std::string Unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        std::size_t length = 0;
        if (Reference(raw.substr(amp), out, length)) {
            i = amp + length;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

bool RawEquals(std::string_view raw, std::string_view plain) {
    if (!NeedsUnescape(raw))
        return raw == plain;
    return Unescape(raw) == plain;
}

double ParseNumber(std::string_view raw) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // A short decimal holds no reference ('&' is no digit): it is read before references are looked for.
    double v = 0.0;
    if (ShortDecimal(raw, v))
        return v;
    std::string unescaped;
    if (NeedsUnescape(raw)) {
        unescaped = Unescape(raw);
        raw = unescaped;
        if (ShortDecimal(raw, v))
            return v;
    }
    if (raw.empty())
        return kNaN;
    // Other decimal numbers the fast way too: from_chars rounds exactly as strtod does. Anything else
    // (blanks before it, a plus sign, hexadecimal) goes through strtod itself.
    auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
    if (ec == std::errc() && ptr == raw.data() + raw.size())
        return v;
    char small[64];
    std::string large;
    const char* text;
    if (raw.size() < sizeof small) {
        std::memcpy(small, raw.data(), raw.size());
        small[raw.size()] = '\0';
        text = small;
    } else {
        large.assign(raw);
        text = large.c_str();
    }
    char* end = nullptr;
    v = std::strtod(text, &end);
    // A value with an embedded zero ends early: not a number.
    return end == text + raw.size() ? v : kNaN;
}

bool ParseCount(std::string_view text, unsigned long long& value) {
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        unsigned long long d = (unsigned long long)(c - '0');
        if (value > (std::numeric_limits<unsigned long long>::max() - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

} // namespace msnav::rawfile
