// The tag scanner. Every step checks the end of the range before it reads.
#include "fast_xml.h"

#include "afx/string.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rawfile::fast {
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
    tag.count = 0;
    const char* p = m_pos + 1;
    const char* name = p;
    p = FindNameEnd(p, m_end);
    tag.name = std::string_view(name, (std::size_t)(p - name));
    if (tag.name.empty())
        return Fail();
    for (;;) {
        while (p < m_end && Space(*p))
            ++p;
        if (p >= m_end)
            return Fail();
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= m_end || p[1] != '>')
                return Fail();
            tag.kind = Tag::Empty;
            p += 2;
            break;
        }
        const char* attrName = p;
        p = FindNameEnd(p, m_end);
        std::string_view attr(attrName, (std::size_t)(p - attrName));
        while (p < m_end && Space(*p))
            ++p;
        if (attr.empty() || p >= m_end || *p != '=')
            return Fail();
        ++p;
        while (p < m_end && Space(*p))
            ++p;
        if (p >= m_end || (*p != '"' && *p != '\''))
            return Fail();
        const char quote = *p++;
        const char* valueEnd = FindByte(p, m_end, quote);
        if (valueEnd >= m_end)
            return Fail();
        if (tag.count < Tag::kMaxAttributes)
            tag.attributes[tag.count++] = {attr, std::string_view(p, (std::size_t)(valueEnd - p))};
        p = valueEnd + 1;
    }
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

bool Cursor::SkipElement(const Tag& start) {
    if (start.kind != Tag::Start)
        return true;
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
    std::string unescaped;
    if (NeedsUnescape(raw)) {
        unescaped = Unescape(raw);
        raw = unescaped;
    }
    if (raw.empty())
        return kNaN;
    // The common case, a plain decimal number, the fast way: from_chars rounds exactly as strtod
    // does. Anything else (blanks before it, a plus sign, hexadecimal) goes through strtod itself.
    double v = 0.0;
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

} // namespace rawfile::fast
