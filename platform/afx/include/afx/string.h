// CString: the class library's wide-character string.
//
// Format() follows the class library's wide printf, where "%s" and "%c" take wide arguments. glibc's
// wide printf reads "%s" as a narrow string, so formats are translated ("%s" -> "%ls", "%c" -> "%lc",
// "%hs" -> "%s") before they reach vswprintf. Strings are passed as (LPCTSTR) through "...".
#pragma once

#include <cstdarg>
#include <string>

#include "afx/types.h"

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(const wchar_t* text, int length) : m_text(text ? text : L"", text ? (size_t)length : 0) {}
    CString(wchar_t ch, int repeat = 1) : m_text(repeat > 0 ? (size_t)repeat : 0, ch) {}
    CString(const std::wstring& text) : m_text(text) {}
    // Narrow text is taken as UTF-8.
    explicit CString(const char* text);

    int GetLength() const { return (int)m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
    // UTF-8 copy, for file names and output streams.
    std::string ToUtf8() const;

    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch);

    CString& operator=(const wchar_t* text);
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const wchar_t* text) {
        if (text)
            m_text += text;
        return *this;
    }
    CString& operator+=(wchar_t ch) {
        m_text += ch;
        return *this;
    }
    void Append(const wchar_t* text) { *this += text; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b) { return a + CString(b); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) + b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

    int Compare(const wchar_t* text) const;
    // Index of the first occurrence at or after start, or -1.
    int Find(const wchar_t* sub, int start = 0) const;
    int Find(wchar_t ch, int start = 0) const;
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    int Replace(const wchar_t* from, const wchar_t* to);

    void Format(const wchar_t* format, ...);
    void AppendFormat(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormatV(const wchar_t* format, va_list args);

    // Direct buffer access as the class library offers it: GetBuffer(n) gives room for n characters
    // and a terminating zero; ReleaseBuffer(-1) takes the length from the first zero.
    wchar_t* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

private:
    std::wstring m_text;
};

// File names are bytes, in whatever encoding they were made: these carry one through a CString and back
// unchanged. Valid UTF-8 becomes its characters; every other byte becomes U+DC80 to U+DCFF (as Python's
// "surrogateescape" does), which no valid UTF-8 text holds, and turns back into that byte.
CString AfxPathToCString(const std::string& path);
std::string AfxPathFromCString(const CString& path);

// Appends the UTF-8 bytes of one code point (values above U+10FFFF keep their low 21 bits).
void AfxAppendUtf8(std::string& out, char32_t codePoint);

// Translates a format of the class library's wide printf into one for glibc's wide printf.
std::wstring AfxTranslateWideFormat(const wchar_t* format);
