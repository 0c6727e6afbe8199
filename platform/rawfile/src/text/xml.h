// A tag scanner over a byte range of a memory-mapped XML document: start, end and empty-element tags
// with their attributes as views into the range, text skipped in one memchr. It never reads outside
// [begin, end) and never allocates; a tag it cannot read sets the failed state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msnav::rawfile {

struct Attribute {
    std::string_view name;
    std::string_view value; // as written: entities are not replaced (see Unescape)
};

struct Tag {
    enum Kind { Start, End, Empty };
    Kind kind = Start;
    std::string_view name;
    const char* begin = nullptr; // the '<'
    const char* after = nullptr; // one past the '>'
    // The elements of mzML carry a handful of attributes; further ones are read over and dropped.
    static constexpr int kMaxAttributes = 12;
    Attribute attributes[kMaxAttributes];
    int count = 0;

    bool Is(std::string_view n) const { return name == n; }
    bool IsStart(std::string_view n) const { return kind != End && name == n; }
    // The raw value of the attribute, or an empty view (found tells the two apart).
    std::string_view Get(std::string_view attribute, bool* found = nullptr) const;
};

// What the scanner knows of 64 bytes of its range (see fast/xml.cpp), kept from one tag to the next.
struct ByteMarks {
    const char* base = nullptr; // the first byte marked; none before the first tag
    std::uint64_t candidates = 0, quotes = 0;
    bool copied = false; // the range ends within them: they are marked in a zero-padded copy
    alignas(16) char tail[64];
};

class Cursor {
public:
    Cursor(const char* begin, const char* end) : m_pos(begin), m_end(end) {}

    // The next tag: skips text, comments, processing instructions, CDATA and the document type.
    // False at the end of the range or on malformed markup (Failed() then tells which).
    bool Next(Tag& tag);
    // After the start tag of an element: moves past its end tag (an empty element has nothing to skip).
    bool SkipElement(const Tag& start) { return start.kind != Tag::Start || SkipChildren(start); }
    // The text from here to the next '<' (the '<' not consumed).
    std::string_view Text();

    bool Failed() const { return m_failed; }
    const char* Position() const { return m_pos; }
    const char* End() const { return m_end; }

private:
    bool Fail() {
        m_failed = true;
        return false;
    }
    bool SkipPast(std::string_view terminator);
    bool SkipChildren(const Tag& start);
    bool ReadStartTag(Tag& tag);
    bool ReadEndTag(Tag& tag);
    bool SkipDeclaration();

    const char* m_pos;
    const char* m_end;
    bool m_failed = false;
    ByteMarks m_marks;
};

// Calls onChild(tag) for each child element of parent (whose start tag the cursor has just read) up
// to parent's end tag; onChild gets the child's start or empty-element tag and reads the child to its
// end. False on malformed markup, a mismatched end tag or when onChild returns false.
template <typename OnChild> bool ForEachChild(Cursor& cursor, const Tag& parent, OnChild&& onChild) {
    if (parent.kind == Tag::Empty)
        return true;
    Tag tag;
    while (cursor.Next(tag)) {
        if (tag.kind == Tag::End)
            return tag.name == parent.name;
        if (!onChild(tag))
            return false;
    }
    return false;
}

// The value with its character and entity references replaced (&amp; &lt; &gt; &quot; &apos; &#N;
// &#xN;, numbers written as UTF-8). Unknown references are kept as written. Attribute whitespace is
// kept as it is: line ends and tabs in values stay what they were in the file.
std::string Unescape(std::string_view raw);
// The same without a copy when the value has no reference.
inline bool NeedsUnescape(std::string_view raw) {
    return raw.find('&') != std::string_view::npos;
}
// Compares a raw attribute value with a plain text.
bool RawEquals(std::string_view raw, std::string_view plain);

// Parses a number the way strtod does for the whole text (leading blanks allowed, nothing after it);
// NaN when the text is not a number.
double ParseNumber(std::string_view raw);
// A non-negative decimal integer ("+" and blanks not allowed); false when it is not one or overflows.
bool ParseCount(std::string_view text, unsigned long long& value);

} // namespace msnav::rawfile
