/*
 * Converts text between UTF-8 and the wide characters of CString, and implements CString's
 * searching, cutting, replacing and formatting on the std::wstring it wraps. Ordinary text loses
 * invalid bytes to U+FFFD, while paths keep theirs as lone surrogates, so AfxPathToCString and
 * AfxPathFromCString belong together as a pair. Formatting first rewrites a Windows-style format
 * for vswprintf, then retries with a larger buffer until the result fits. A caller that writes
 * through GetBuffer must finish with ReleaseBuffer, which settles the length again.
 */
#include "afx/string.h"

#include <cstdint>
#include <cwchar>
#include <vector>

#include "afx/exception.h"

namespace {

// Minimal UTF-8 <-> UTF-32 conversion; invalid bytes become U+FFFD so no input can fail.
std::wstring FromUtf8(const char* s) {
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // The lead byte's top bits tell how many bytes follow. For C3 A9 it is one: C3 leaves 3,
        // and 3 << 6 | 0x29 gives U+00E9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += L'\xFFFD';
            ++p;
            continue;
        }
        unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        int i = 1;
        for (; i <= extra; ++i) {
            // The terminating NUL fails this test too, so a sequence cut short by the end of the
            // text is not read past it.
            if ((p[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Only the bytes accepted so far are skipped; the one that broke the sequence is read
        // again. E2 82 41 gives U+FFFD, then 'A'.
        if (i <= extra) {
            out += L'\xFFFD';
            p += i;
            continue;
        }
        out += (wchar_t)cp;
        p += extra + 1;
    }
    return out;
}

// The length of the valid UTF-8 sequence at p (overlong forms, surrogates and values past U+10FFFF are
// not valid), or 0.
int StrictUtf8Length(const unsigned char* p) {
    const unsigned c = p[0];
    int length = 0;
    // These bounds apply to the second byte alone. E0 80 and F0 80 would begin overlong forms, ED
    // A0 a surrogate, F4 90 a value past U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : low;
        high = c == 0xED ? 0x9F : high;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : low;
        high = c == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k)
        if (p[k] < (k == 1 ? low : 0x80u) || p[k] > (k == 1 ? high : 0xBFu))
            return 0; // a NUL ends the text here too
    return length;
}

// StrictUtf8Length accepts no encoded surrogate, so an escaped byte cannot be confused with a
// decoded character.
constexpr wchar_t kEscapedByte = 0xDC00; // plus the byte, 0x80 to 0xFF

} // namespace

// Each byte outside a valid sequence becomes one character of its own, which lets
// AfxPathFromCString restore the name: 61 FF becomes 'a', U+DCFF and goes back to 61 FF.
CString AfxPathToCString(const std::string& path) {
    std::wstring out;
    out.reserve(path.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path.c_str());
    const unsigned char* end = p + path.size();
    while (p < end) {
        if (*p < 0x80) {
            out += (wchar_t)*p++;
            continue;
        }
        // Near the end this may look at the NUL that c_str() puts after the last byte; no sequence
        // continues through it.
        const int length = StrictUtf8Length(p);
        if (length == 0) {
            out += (wchar_t)(kEscapedByte + *p++);
            continue;
        }
        unsigned cp = length == 2 ? (p[0] & 0x1F) : length == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (p[k] & 0x3F);
        out += (wchar_t)cp;
        p += length;
    }
    return CString(out);
}

std::string AfxPathFromCString(const CString& path) {
    std::string out;
    out.reserve(path.str().size());
    for (wchar_t wc : path.str()) {
        const std::uint32_t cp = (std::uint32_t)wc;
        // Only U+DC80 to U+DCFF stand for raw bytes. They must be caught before AfxAppendUtf8,
        // which would write three bytes for each.
        if (cp >= kEscapedByte + 0x80u && cp <= kEscapedByte + 0xFFu)
            out += (char)(cp - kEscapedByte);
        else
            AfxAppendUtf8(out, (char32_t)cp);
    }
    return out;
}

CString::CString(const char* text) : m_text(text ? FromUtf8(text) : std::wstring()) {}

// Does not check for surrogates; callers filter them. U+20AC takes the three-byte branch: E0 | 2,
// 80 | 02, 80 | 2C, which is E2 82 AC.
void AfxAppendUtf8(std::string& out, char32_t codePoint) {
    const std::uint32_t cp = codePoint;
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | ((cp >> 18) & 0x07));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// Not the way back for a path: escaped bytes are lost here, and AfxPathFromCString keeps them.
std::string CString::ToUtf8() const {
    std::string out;
    out.reserve(m_text.size()); // exact for ASCII, the common text: no doubling copies of long texts
    // A lone surrogate (a path's byte kept by AfxPathToCString) has no UTF-8 form: U+FFFD stands for it,
    // so that the copy is always valid UTF-8 (cairo and XML take nothing else).
    for (wchar_t wc : m_text) {
        const std::uint32_t cp = (std::uint32_t)wc;
        AfxAppendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? U'\uFFFD' : (char32_t)cp);
    }
    return out;
}

// An index equal to the length throws as well, so the terminator cannot be read this way.
wchar_t CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength())
        AfxThrowInvalidArgException();
    return m_text[(size_t)index];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength())
        AfxThrowInvalidArgException();
    m_text[(size_t)index] = ch;
}

CString& CString::operator=(const wchar_t* text) {
    m_text = text ? text : L"";
    return *this;
}

// Compares character values, without a locale, and reduces the result to -1, 0 or 1. Null compares
// as empty text.
int CString::Compare(const wchar_t* text) const {
    int r = m_text.compare(text ? text : L"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// A start equal to the length is allowed: an empty sub is found there, anything else gives -1.
int CString::Find(const wchar_t* sub, int start) const {
    if (sub == nullptr || start < 0 || start > GetLength())
        return -1;
    size_t pos = m_text.find(sub, (size_t)start);
    return pos == std::wstring::npos ? -1 : (int)pos;
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t pos = m_text.find(ch, (size_t)start);
    return pos == std::wstring::npos ? -1 : (int)pos;
}

CString CString::Left(int count) const {
    if (count < 0)
        count = 0;
    return CString(m_text.substr(0, (size_t)count));
}

CString CString::Mid(int first) const {
    if (first < 0)
        first = 0;
    // substr throws std::out_of_range for a start beyond the end, so that case is answered first.
    if (first >= GetLength())
        return CString();
    return CString(m_text.substr((size_t)first));
}

CString CString::Mid(int first, int count) const {
    if (first < 0)
        first = 0;
    // Cast to size_t, a negative count would become huge and return the whole rest.
    if (count < 0)
        count = 0;
    if (first >= GetLength())
        return CString();
    return CString(m_text.substr((size_t)first, (size_t)count));
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    // Without this the subtraction below would wrap around for a count above the length.
    if (count >= GetLength())
        return *this;
    return CString(m_text.substr(m_text.size() - (size_t)count));
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    // An empty search text would match at every position and the loop would not end.
    if (from == nullptr || *from == L'\0')
        return 0;
    std::wstring f(from), t(to ? to : L"");
    int n = 0;
    // The search resumes behind the inserted text, so replacements are not replaced again: "a" to
    // "aa" in "aba" gives "aabaa" and 2.
    for (size_t pos = m_text.find(f); pos != std::wstring::npos; pos = m_text.find(f, pos + t.size())) {
        m_text.replace(pos, f.size(), t);
        ++n;
    }
    return n;
}

// In a Windows wide format %s takes wide text, but vswprintf takes it as narrow. So "%-10s %hs %S"
// becomes "%-10ls %s %s".
std::wstring AfxTranslateWideFormat(const wchar_t* format) {
    std::wstring out;
    if (format == nullptr)
        return out;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        // Flags, width, precision.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p))
            out += *p++;
        // Length modifiers: 'h' before s/c asks for a narrow argument, 'l'/'w' for a wide one.
        bool narrow = false, wide = false;
        if ((*p == L'h' && (p[1] == L's' || p[1] == L'c'))) {
            narrow = true;
            ++p;
        } else if ((*p == L'l' || *p == L'w') && (p[1] == L's' || p[1] == L'c')) {
            wide = true;
            ++p;
        }
        // Other conversions stay as they are: for "%ld" nothing is consumed here, and the outer
        // loop copies "ld" as plain characters.
        if (*p == L's' || *p == L'c') {
            if (!narrow || wide)
                out += L'l';
            out += *p++;
        } else if (*p == L'S' || *p == L'C') {
            // Upper case asks for the opposite width: narrow in a wide format.
            out += (wchar_t)(*p == L'S' ? L's' : L'c');
            ++p;
        }
    }
    return out;
}

void CString::FormatV(const wchar_t* format, va_list args) {
    m_text.clear();
    AppendFormatV(format, args);
}

void CString::AppendFormatV(const wchar_t* format, va_list args) {
    std::wstring fmt = AfxTranslateWideFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // Each attempt uses up a va_list, so every round formats from a fresh copy.
        va_copy(copy, args);
        int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
        va_end(copy);
        if (n >= 0) {
            m_text.append(buffer.data(), (size_t)n);
            return;
        }
        // vswprintf gives -1 both for a short buffer and for an encoding error; stop growing at 16 MB.
        if (buffer.size() >= (1u << 24))
            return;
        buffer.resize(buffer.size() * 4);
    }
}

void CString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// Grows the text itself, padded with NULs, and never shrinks it: "ab" with 10 has length 10 until
// ReleaseBuffer cuts it back.
wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength())
        m_text.resize((size_t)minLength);
    return m_text.data();
}

// A negative length means up to the first NUL. A length above the current one changes nothing.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        newLength = (int)std::wcslen(m_text.c_str());
    if (newLength < GetLength())
        m_text.resize((size_t)newLength);
}
