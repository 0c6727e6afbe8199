// The fast reader's pieces where a slip would pass unnoticed through the whole-run tests: numbers must
// read exactly as the reference backend reads them (strtod over the whole text), character references,
// and base64 with blanks, padding and damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/rawfile/src/fast/params.h"
#include "platform/rawfile/src/text/base64.h"
#include "platform/rawfile/src/text/xml.h"

namespace fast = msnav::rawfile::fast;

namespace {

// What the reference backend does with a value.
double ReferenceNumber(const std::string& text) {
    if (text.empty())
        return std::nan("");
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    return *end == '\0' ? v : std::nan("");
}

std::uint64_t BitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

std::vector<unsigned char> Decode(const std::string& text, bool& ok) {
    std::vector<unsigned char> out(msnav::rawfile::Base64DecodedBound(text.size()));
    std::size_t length = 0;
    ok = msnav::rawfile::DecodeBase64(text, out.data(), length);
    out.resize(ok ? length : 0);
    return out;
}

} // namespace

TEST(FastReaderParts, NumbersReadExactlyAsStrtodReadsTheWholeText) {
    const char* cases[] = {
        "1", "0.1", "445.12", "-0", "1e-5", "6.0221e23", "300.10000000000002", "1.7976931348623157e308",
        "2.2250738585072011e-308", "4.9e-324", "1e-400", "1e400", " 12.5", "+3", "0x1p4", "inf", "nan",
        "12.5 ", "12,5", "abc", ".5", "5.", "-", "1e", "123456789012345678901234567890",
        // Around the short path for fifteen digits and fewer.
        "-0.0", "435.1887", "0.000000000000001", "0.0000000000000001", "123456789012345", "1234567890123456",
        "999999999999999.9", "9007199254740993", "3.14159265358979", "-.5", "1.2.3", "--1", "."};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        double expected = ReferenceNumber(text);
        double got = msnav::rawfile::ParseNumber(text);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(BitsOf(got), BitsOf(expected));
        }
    }
    EXPECT_EQ(msnav::rawfile::ParseNumber("1&#48;"), 10.0); // references are replaced first
    EXPECT_TRUE(std::isnan(msnav::rawfile::ParseNumber("")));
}

// Decimal numbers of every length up to eighteen digits, with the point anywhere and either sign: the
// short ones take a path of their own, which must round exactly as strtod does.
TEST(FastReaderParts, RandomDecimalsReadExactlyAsStrtod) {
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + (int)(random() % 18);
        std::string text = random() % 4 == 0 ? "-" : "";
        const int point = (int)(random() % (std::uint64_t)(digits + 2)) - 1; // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += (char)('0' + random() % 10);
        }
        if (point == digits)
            text += '.';
        SCOPED_TRACE(text);
        ASSERT_EQ(BitsOf(msnav::rawfile::ParseNumber(text)), BitsOf(ReferenceNumber(text)));
    }
}

// Accession keys: the seven-digit accessions that every header holds are keyed by a path of their own,
// which must give what the digit-by-digit reading gives (here at compile time), 0 for any other shape.
TEST(FastReaderParts, AccessionKeys) {
    struct Case {
        std::string_view text;
        std::uint64_t key;
    };
#define KEYED(text)                                                                                          \
    Case {                                                                                                   \
        text, fast::AccessionKey(text)                                                                       \
    }
    static constexpr Case cases[] = {
        KEYED("MS:1000511"),  KEYED("MS:1000512"), KEYED("MS:9999999"),     KEYED("MS:0000000"),
        KEYED("UO:0000031"),  KEYED("XX:1000511"), KEYED("MS:100051"),      KEYED("MS:10005110"),
        KEYED("MS:01000511"), KEYED("MS:1"),       KEYED("MS:12345678901"),
    };
#undef KEYED
    for (const Case& c : cases) {
        const std::string text(c.text); // read at run time
        EXPECT_EQ(fast::AccessionKey(text), c.key) << c.text;
        EXPECT_NE(c.key, 0u) << c.text;
    }
    EXPECT_NE(fast::AccessionKey(std::string("MS:1000511")), fast::AccessionKey(std::string("MS:1000512")));
    EXPECT_NE(fast::AccessionKey(std::string("MS:1000511")), fast::AccessionKey(std::string("UO:1000511")));
    // Not of the usual shape: compared as text.
    for (const char* text : {"MS:100051a", "MS:10005:1", "MS:10005?1", "MS:/000511", "MS:100051\x7f",
                             "MS:1000\x80"
                             "51",
                             "MS:1000\xff"
                             "11",
                             "MS: 000511", "MS:1000511 ", "MS-1000511", "MS:", "MS:1234567890123"})
        EXPECT_EQ(fast::AccessionKey(std::string(text)), 0u) << text;
}

TEST(FastReaderParts, CharacterReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#65;&#x42;&#x63;", "ABc"},
        {"&#233;&#x20AC;&#x1F600;", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"&unknown; &#; &#xZZ; &#0; &#xD800; & alone", "&unknown; &#; &#xZZ; &#0; &#xD800; & alone"},
        {"&amp", "&amp"},
    };
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(msnav::rawfile::Unescape(raw), text) << raw;
    EXPECT_TRUE(msnav::rawfile::RawEquals("a&amp;b", "a&b"));
    EXPECT_FALSE(msnav::rawfile::RawEquals("a&amp;b", "a&amp;b"));
}

TEST(FastReaderParts, Base64) {
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    };
    const Case cases[] = {
        {"", true, ""},
        {"Zg==", true, "f"},
        {"Zm8=", true, "fo"},
        {"Zm9v", true, "foo"},
        {"Zm9vYmFy", true, "foobar"},
        {"Zm9v\nYmFy\n", true, "foobar"},
        {"  Zm 9v\r\n\tYm Fy  ", true, "foobar"},
        {"Zm9vYg==\n", true, "foob"},
        {"Zm9vYg", false, ""},      // unpadded
        {"Zm9vY", false, ""},       // not a whole quad
        {"Zm=vYmFy", false, ""},    // padding inside
        {"Zg==Zg==", false, ""},    // data after the padding
        {"Z===", false, ""},        // too much padding
        {"Zm9-YmFy", false, ""},    // outside the alphabet
        {"Zm9vYmF\x80", false, ""}, // a byte above ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        std::vector<unsigned char> out = Decode(c.text, ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
        }
    }
    // Every byte value, through the fast loop and the careful tail.
    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i)
        all[(std::size_t)i] = (unsigned char)i;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < all.size(); i += 3) {
        unsigned v = (unsigned)all[i] << 16 | (i + 1 < all.size() ? (unsigned)all[i + 1] << 8 : 0) |
                     (i + 2 < all.size() ? all[i + 2] : 0);
        encoded += alphabet[v >> 18 & 63];
        encoded += alphabet[v >> 12 & 63];
        encoded += i + 1 < all.size() ? alphabet[v >> 6 & 63] : '=';
        encoded += i + 2 < all.size() ? alphabet[v & 63] : '=';
    }
    bool ok = false;
    EXPECT_EQ(Decode(encoded, ok), all);
    EXPECT_TRUE(ok);
}

TEST(FastReaderParts, TheTagScannerStaysInsideItsRange) {
    const std::string doc = "<a x=\"1\" y='2'><!-- c --><?pi?><b/>text<![CDATA[<x>]]></a>";
    msnav::rawfile::Cursor c(doc.data(), doc.data() + doc.size());
    msnav::rawfile::Tag tag;
    ASSERT_TRUE(c.Next(tag));
    EXPECT_EQ(tag.name, "a");
    EXPECT_EQ(tag.Get("y"), "2");
    ASSERT_TRUE(c.Next(tag));
    EXPECT_EQ(tag.name, "b");
    EXPECT_EQ(tag.kind, msnav::rawfile::Tag::Empty);
    ASSERT_TRUE(c.Next(tag));
    EXPECT_EQ(tag.kind, msnav::rawfile::Tag::End);
    EXPECT_FALSE(c.Next(tag));
    EXPECT_FALSE(c.Failed());
    // Every cut of a tag fails or ends cleanly, and never reads past the cut.
    for (std::size_t cut = 0; cut < doc.size(); ++cut) {
        std::vector<char> bytes(doc.begin(), doc.begin() + (std::ptrdiff_t)cut);
        msnav::rawfile::Cursor cursor(bytes.data(), bytes.data() + bytes.size());
        msnav::rawfile::Tag t;
        while (cursor.Next(t))
            EXPECT_LE(t.after, bytes.data() + bytes.size());
    }
}
