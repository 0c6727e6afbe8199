// The fast reader's tag scanner on single start tags: what it reads from each shape of tag, where the
// common shape (one blank, a name, "=" and a double-quoted value) and the byte-wise reading of every
// other shape take turns, with the attributes shifted across the scanner's 64-byte loads, and on
// buffers of exactly the tag's size cut at every length (the sanitizer build sees any read past them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rawfile/src/text/xml.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Read {
    bool ok = false;
    msnav::rawfile::Tag::Kind kind = msnav::rawfile::Tag::Start;
    std::string name;
    Attributes attributes;
    std::size_t length = 0; // bytes up to the end of the tag
};

// Reads the first tag of text from a buffer of exactly its size.
Read ReadTag(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    msnav::rawfile::Cursor cursor(begin, end);
    msnav::rawfile::Tag tag;
    Read read;
    read.ok = cursor.Next(tag);
    EXPECT_LE(cursor.Position(), end);
    if (!read.ok)
        return read;
    EXPECT_FALSE(cursor.Failed());
    EXPECT_LE(tag.after, end);
    read.kind = tag.kind;
    read.name = std::string(tag.name);
    for (int i = 0; i < tag.count; ++i) {
        const msnav::rawfile::Attribute& a = tag.attributes[i];
        EXPECT_TRUE(a.name.data() >= begin && a.name.data() + a.name.size() <= end);
        EXPECT_TRUE(a.value.data() >= begin && a.value.data() + a.value.size() <= end);
        read.attributes.emplace_back(std::string(a.name), std::string(a.value));
    }
    read.length = (std::size_t)(tag.after - begin);
    return read;
}

struct Shape {
    const char* what;
    std::string text;
    bool ok;
    msnav::rawfile::Tag::Kind kind;
    Attributes attributes;
};

std::vector<Shape> Shapes() {
    const std::string value64(64, 'v'), name70(70, 'n');
    std::string many = "<m";
    Attributes twelve;
    for (int i = 0; i < 14; ++i) {
        const std::string n = "a" + std::string(1, (char)('a' + i));
        many += " " + n + "=\"" + std::to_string(i) + "\"";
        if (i < msnav::rawfile::Tag::kMaxAttributes)
            twelve.emplace_back(n, std::to_string(i));
    }
    many += "/>";
    return {
        {"parameter",
         "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"2\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"cvRef", "MS"}, {"accession", "MS:1000511"}, {"name", "ms level"}, {"value", "2"}}},
        {"parameter with unit, longer than two loads",
         "<cvParam cvRef=\"MS\" accession=\"MS:1000504\" name=\"base peak m/z\" value=\"435.1887\" "
         "unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"cvRef", "MS"},
          {"accession", "MS:1000504"},
          {"name", "base peak m/z"},
          {"value", "435.1887"},
          {"unitCvRef", "MS"},
          {"unitAccession", "MS:1000040"},
          {"unitName", "m/z"}}},
        {"start tag without attributes", "<scan>", true, msnav::rawfile::Tag::Start, {}},
        {"empty tag without attributes", "<scan/>", true, msnav::rawfile::Tag::Empty, {}},
        {"blanks before the end", "<scan x=\"1\" \t\r\n>", true, msnav::rawfile::Tag::Start, {{"x", "1"}}},
        {"single quotes",
         "<a x='1' y=\"2\" z='3'>",
         true,
         msnav::rawfile::Tag::Start,
         {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {"double quotes inside single ones",
         "<a x='say \"hi\"' y=\"2\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", "say \"hi\""}, {"y", "2"}}},
        {"markup characters inside values",
         "<a x=\"a>b</c>'d\" y=\"/>\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", "a>b</c>'d"}, {"y", "/>"}}},
        {"blanks around the equals sign",
         "<a x = \"1\"\ty\n=\r\"2\" z=\t'3'/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {"other blanks before names",
         "<a\tx=\"1\"\ny=\"2\"  z=\"3\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {"no blank between attributes",
         "<a x=\"1\"y=\"2\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", "1"}, {"y", "2"}}},
        {"names with digits, colons, dashes and dots",
         "<a xml:lang=\"en\" data-1=\"x\" v.2=\"y\" w=\"z\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"xml:lang", "en"}, {"data-1", "x"}, {"v.2", "y"}, {"w", "z"}}},
        {"empty values",
         "<a x=\"\" y='' z=\"\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", ""}, {"y", ""}, {"z", ""}}},
        {"a value longer than a load",
         "<a x=\"" + value64 + "\" y=\"2\"/>",
         true,
         msnav::rawfile::Tag::Empty,
         {{"x", value64}, {"y", "2"}}},
        {"a name longer than a load",
         "<a " + name70 + "=\"1\" y=\"2\">",
         true,
         msnav::rawfile::Tag::Start,
         {{name70, "1"}, {"y", "2"}}},
        {"more attributes than are kept", many, true, msnav::rawfile::Tag::Empty, twelve},
        {"value not closed", "<a x=\"1/>", false, msnav::rawfile::Tag::Start, {}},
        {"value not closed after others", "<a x=\"1\" y=\"2/>", false, msnav::rawfile::Tag::Start, {}},
        {"value without quotes", "<a x=1/>", false, msnav::rawfile::Tag::Start, {}},
        {"attribute without value", "<a x y=\"1\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"value without name", "<a =\"1\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"two equals signs", "<a x==\"1\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"quote right after the name", "<a x\"1\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"slash not closing", "<a x=\"1\" / >", false, msnav::rawfile::Tag::Start, {}},
        {"tag not closed", "<a x=\"1\" y=\"2\"", false, msnav::rawfile::Tag::Start, {}},
        {"no tag name", "< a x=\"1\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"control character before a name",
         "<a x=\"1\" \x01y=\"2\"/>",
         false,
         msnav::rawfile::Tag::Start,
         {}},
        {"control character in a name", "<a x=\"1\" y\x02z=\"2\"/>", false, msnav::rawfile::Tag::Start, {}},
        {"markup character in a name", "<a x=\"1\" y<z=\"2\"/>", false, msnav::rawfile::Tag::Start, {}},
    };
}

void ExpectShape(const Shape& shape, const Read& read, std::size_t expectedLength) {
    EXPECT_EQ(read.ok, shape.ok);
    if (!read.ok || !shape.ok)
        return;
    EXPECT_EQ(read.kind, shape.kind);
    EXPECT_EQ(read.attributes, shape.attributes);
    EXPECT_EQ(read.length, expectedLength);
}

} // namespace

TEST(FastTagScanner, ReadsEachShapeOfTag) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        Read read = ReadTag(shape.text);
        ExpectShape(shape, read, shape.text.size());
        // The same with text after it: the tag ends where it did.
        ExpectShape(shape, ReadTag(shape.text + "\n<next/>"), shape.text.size());
    }
}

// Every attribute starts once at each place within the scanner's loads: a leading attribute of every
// length from 0 to 80 bytes moves the rest of the tag along.
TEST(FastTagScanner, AttributesAcrossEveryLoadBoundary) {
    for (const Shape& shape : Shapes()) {
        const std::string text = shape.text;
        const std::size_t nameEnd = text.find_first_of(" \t\n/>", 1);
        if (nameEnd == std::string::npos || nameEnd < 2)
            continue; // the cases without a tag name stay as they are
        for (std::size_t pad = 0; pad <= 80; ++pad) {
            SCOPED_TRACE(std::string(shape.what) + ", leading value of " + std::to_string(pad));
            const std::string lead = " lead=\"" + std::string(pad, 'p') + "\"";
            const std::string shifted = text.substr(0, nameEnd) + lead + text.substr(nameEnd);
            Shape expected = shape;
            expected.attributes.insert(expected.attributes.begin(), {"lead", std::string(pad, 'p')});
            if (expected.attributes.size() > (std::size_t)msnav::rawfile::Tag::kMaxAttributes)
                expected.attributes.resize((std::size_t)msnav::rawfile::Tag::kMaxAttributes);
            ExpectShape(expected, ReadTag(shifted), shifted.size());
        }
    }
}

// A tag cut anywhere is a failure or the end of the range, never a read past the cut; whatever tag is
// read from a cut text lies within it.
TEST(FastTagScanner, EveryCutOfATagEndsInsideTheBuffer) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        for (std::size_t cut = 0; cut < shape.text.size(); ++cut) {
            Read read = ReadTag(shape.text.substr(0, cut));
            if (read.ok) {
                EXPECT_LE(read.length, cut);
            }
        }
    }
}
