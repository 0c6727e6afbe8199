/*
 * Checks how the packed binary values of a status log become text, at three levels: a single
 * value, a whole record read along its header, and the fixed-size UTF-16 item that holds a
 * finished text. Packer builds the bytes for the first two; Text feeds them to the single-value
 * reader, while Header and Record make the pair that StatusLogRecordTexts walks through. The
 * record tests also cover headers that declare more than the record holds, and the item tests
 * cover cutting and zero-filling.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "export/StatusLogText.h"
#include "rawfile/rawfile.h"

using namespace msnav::exporting;

namespace {

// Packs values the way a source record holds them: without gaps, in header order.
struct Packer {
    std::vector<unsigned char> bytes;
    // Values follow each other without padding: after a 4-byte and a 1-byte value a double starts
    // at byte 5, so a reader cannot count on alignment. The offset is taken before the resize,
    // which moves the end.
    template <class T> Packer& Put(T value) {
        // Grown first and copied into: GCC 12 misreads an insert of a small array at -O3 as an
        // overflowing copy.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
        return *this;
    }
    Packer& PutNarrow(const std::string& text, int length) {
        for (int i = 0; i < length; ++i)
            bytes.push_back(i < (int)text.size() ? (unsigned char)text[i] : 0);
        return *this;
    }
    // The length counts UTF-16 code units: u"x\U0001F600" fills 3, because its last character
    // takes two. No room is then left for a closing zero, and the reader must stop at the length.
    Packer& PutWide(const std::u16string& text, int length) {
        for (int i = 0; i < length; ++i)
            Put<char16_t>(i < (int)text.size() ? text[i] : u'\0');
        return *this;
    }
};

// The size check ties the packed bytes to the type, so the reader is given exactly as many as
// StatusLogValueSize asks for. For a value without bytes the pointer may be null.
CString Text(int type, int precision, const Packer& p) {
    EXPECT_EQ(StatusLogValueSize(type, precision), p.bytes.size()) << type;
    return StatusLogValueText(type, precision, p.bytes.data());
}

std::u16string ItemUnits(const unsigned char* item) {
    std::u16string units((std::size_t)kStatusTextLength, u'\0');
    std::memcpy(units.data(), item, kStatusTextBytes);
    return units;
}

TEST(StatusLogValueText, EveryTypeCodeOfTheTable) {
    struct Case {
        int type;
        int precision;
        Packer value;
        const wchar_t* text;
    };
    // The precision is the number of decimals for float and double but the length for strings, and
    // a negative length counts as 0. GDT_ULONG is printed as signed, so 0xFFFFFFFF reads -1. The
    // narrow byte 0xB5 becomes the character U+00B5.
    const Case cases[] = {
        {GDT_EMPTY, 0, Packer{}, L""},
        {GDT_CHAR, 0, Packer{}.Put<char>('A'), L"A"},
        {GDT_CHAR, 0, Packer{}.Put<char>('\0'), L""},
        {GDT_TRUEFALSE, 0, Packer{}.Put<unsigned char>(0), L"FALSE"},
        {GDT_TRUEFALSE, 0, Packer{}.Put<unsigned char>(7), L"TRUE"},
        {GDT_YESNO, 0, Packer{}.Put<unsigned char>(1), L"YES"},
        {GDT_YESNO, 0, Packer{}.Put<unsigned char>(0), L"NO"},
        {GDT_ONOFF, 0, Packer{}.Put<unsigned char>(1), L"ON"},
        {GDT_ONOFF, 0, Packer{}.Put<unsigned char>(0), L"OFF"},
        {GDT_UCHAR, 0, Packer{}.Put<unsigned char>('z'), L"z"},
        {GDT_SHORT, 0, Packer{}.Put<std::int16_t>(-12), L"-12"},
        {GDT_USHORT, 0, Packer{}.Put<std::uint16_t>(65535), L"65535"},
        {GDT_LONG, 0, Packer{}.Put<std::int32_t>(-70000), L"-70000"},
        {GDT_ULONG, 0, Packer{}.Put<std::uint32_t>(0xFFFFFFFFu), L"-1"},
        {GDT_FLOAT, 2, Packer{}.Put<float>(2.25f), L"2.25"},
        {GDT_FLOAT, 0, Packer{}.Put<float>(7.0f), L"7"},
        {GDT_DOUBLE, 3, Packer{}.Put<double>(1.5), L"1.500"},
        {GDT_DOUBLE, -4, Packer{}.Put<double>(1.5), L"2"}, // a negative precision prints as 0
        {GDT_CHAR_STRING, 6, Packer{}.PutNarrow("abc\0zz", 6), L"abc"},
        {GDT_CHAR_STRING, 3, Packer{}.PutNarrow("\xb5m!", 3), L"\u00b5m!"},
        {GDT_WCHAR_STRING, 4, Packer{}.PutWide(u"\u00b5m", 4), L"\u00b5m"},
        {GDT_WCHAR_STRING, 3, Packer{}.PutWide(u"x\U0001F600", 3), L"x\U0001F600"},
        {GDT_WCHAR_STRING, 0, Packer{}, L""},
        {GDT_WCHAR_STRING, -5, Packer{}, L""},
        {14, 4, Packer{}, L""},
        {-1, 4, Packer{}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.type, c.precision, c.value), c.text) << "type " << c.type;
}

CGenericDataHeader Header(std::initializer_list<std::tuple<const wchar_t*, int, int>> items) {
    CGenericDataHeader header;
    header.NumFields((int)items.size());
    int i = 0;
    for (auto [label, type, length] : items)
        header.ItemData(i++, label, type, length, 0);
    return header;
}

CStatusLogRecord Record(const Packer& p) {
    CStatusLogRecord record;
    record.bValid = true;
    record.fTime = 1.25f;
    record.values = p.bytes;
    // Spare capacity could hide a read past the last value from a memory checker.
    record.values.shrink_to_fit();
    return record;
}

TEST(StatusLogRecordTexts, ReadsPackedValuesInHeaderOrder) {
    CGenericDataHeader header = Header({{L"Count", GDT_ULONG, 0},
                                        {L"Ready", GDT_TRUEFALSE, 0},
                                        {L"Odd", 99, 12}, // unknown code: no bytes, empty text
                                        {L"Temp", GDT_DOUBLE, 3},
                                        {L"Unit", GDT_WCHAR_STRING, 4},
                                        {L"Tag", GDT_CHAR_STRING, 3}});
    // The bytes add up to 4 + 1 + 8 + 8 + 3 = 24. Odd has none here although its header entry says
    // 12, so Temp must be read at offset 5, directly after Ready.
    Packer p;
    p.Put<std::uint32_t>(0xFFFFFFFFu)
        .Put<unsigned char>(0)
        .Put<double>(1.5)
        .PutWide(u"mm", 4)
        .PutNarrow("ab", 3);
    std::vector<CString> texts = StatusLogRecordTexts(header, Record(p));
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], L"-1");
    EXPECT_EQ(texts[1], L"FALSE");
    EXPECT_EQ(texts[2], L"");
    EXPECT_EQ(texts[3], L"1.500");
    EXPECT_EQ(texts[4], L"mm");
    EXPECT_EQ(texts[5], L"ab");
}

TEST(StatusLogRecordTexts, NeverReadsPastTheRecordWhateverTheHeaderDeclares) {
    // The header declares far more than the record holds: a long string, then more values.
    CGenericDataHeader header = Header({{L"Short", GDT_SHORT, 0},
                                        {L"Huge", GDT_WCHAR_STRING, 100000},
                                        {L"After", GDT_LONG, 0},
                                        {L"Last", GDT_DOUBLE, 2}});
    Packer p;
    p.Put<std::int16_t>(5).PutWide(u"abc", 3);
    // The record holds 8 bytes. Huge asks for 200000 with 6 left, and gives an empty text rather
    // than the part that is there. After needs only 4, which would fit, but must stay empty too:
    // nothing is read beyond a value that does not fit. The list still has one text for each
    // header field.
    std::vector<CString> texts = StatusLogRecordTexts(header, Record(p));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], L"5");
    EXPECT_EQ(texts[1], L"");
    EXPECT_EQ(texts[2], L"");
    EXPECT_EQ(texts[3], L"");

    // A value cut by the end of the record: the double needs 8 bytes, 3 are left.
    CGenericDataHeader cut = Header({{L"Byte", GDT_CHAR, 0}, {L"Value", GDT_DOUBLE, 2}});
    Packer q;
    q.Put<char>('Q').Put<unsigned char>(1).Put<unsigned char>(2).Put<unsigned char>(3);
    texts = StatusLogRecordTexts(cut, Record(q));
    EXPECT_EQ(texts[0], L"Q");
    EXPECT_EQ(texts[1], L"");

    // An unreadable record has no values at all.
    texts = StatusLogRecordTexts(cut, CStatusLogRecord{});
    EXPECT_EQ(texts[0], L"");
    EXPECT_EQ(texts[1], L"");
}

TEST(StatusTextItem, HoldsAtMostSeventyFourCodeUnitsAndItsZero) {
    std::vector<unsigned char> block = StatusTextBlock(3);
    ASSERT_EQ(block.size(), 3 * kStatusTextBytes);
    std::fill(block.begin(), block.end(), 0xAB); // every item is zero-filled when written

    std::wstring exact(74, L'e');
    // This is 78 units long, so the cut at 74 keeps TAIL and drops the rest.
    std::wstring longer = std::wstring(70, L'l') + L"TAIL-CUT";
    std::wstring pair = std::wstring(73, L'p') + L"\U0001F600"; // the pair would need units 74 and 75
    PutStatusText(block.data(), exact.c_str());
    PutStatusText(block.data() + kStatusTextBytes, longer.c_str());
    PutStatusText(block.data() + 2 * kStatusTextBytes, pair.c_str());

    std::u16string first = ItemUnits(block.data());
    EXPECT_EQ(first.substr(0, 74), std::u16string(74, u'e'));
    EXPECT_EQ(first[74], u'\0');
    std::u16string second = ItemUnits(block.data() + kStatusTextBytes);
    EXPECT_EQ(second.substr(0, 74), std::u16string(70, u'l') + u"TAIL");
    EXPECT_EQ(second[74], u'\0');
    std::u16string third = ItemUnits(block.data() + 2 * kStatusTextBytes);
    EXPECT_EQ(third.substr(0, 73), std::u16string(73, u'p'));
    // The pair is dropped whole: unit 73 is zero, not the first half of a surrogate pair.
    EXPECT_EQ(third[73], u'\0');
    EXPECT_EQ(third[74], u'\0');

    // Writing a short text over the 74 letters shows that the old ones are cleared: 5 units of
    // text, then 70 zeros, make up the 75 of an item.
    PutStatusText(block.data(), L"\u00b5m \U0001F600");
    EXPECT_EQ(ItemUnits(block.data()), u"\u00b5m \U0001F600" + std::u16string(70, u'\0'));
}

} // namespace
