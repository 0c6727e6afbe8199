/*
 * Checks the string class and the array classes against literal results and, for the string array,
 * against a plain vector that goes through the same changes. The string tests cover formatting,
 * searching, slicing, and conversion to and from UTF-8 and file name bytes. Index errors arrive as
 * exceptions thrown by pointer, which the catching test must release with Delete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"

TEST(CStringFormat, SystemTextsFormatAsTheClassLibraryDoes) {
    CString text;
    // Two decimals round 499.999 up to 500.00, so the text gains no third decimal and is not cut
    // to 499.99.
    text.Format(L"MS%d precursor %.2f", 2, 499.999);
    EXPECT_EQ(text, L"MS2 precursor 500.00");

    CString name(L"Prism");
    // In these wide formats a plain %s takes a wide string, hence the cast: a class object cannot
    // go through variable arguments as a string. %-8s pads "x" with seven spaces on the right.
    text.Format(L"%s at %-8s|%c", (LPCTSTR)name, L"x", L'y');
    EXPECT_EQ(text, L"Prism at x       |y");

    text.Format(L"%hs and %ls", "narrow", L"wide");
    EXPECT_EQ(text, L"narrow and wide");

    text.Format(L"%d%%", 5);
    EXPECT_EQ(text, L"5%");
}

TEST(CStringFormat, AppendFormatKeepsWhatIsThereAndLongTextsGrow) {
    CString text(L"a");
    // One call adds 1000 characters to the one already there, so the length must come to 1001.
    text.AppendFormat(L"%s", std::wstring(1000, L'b').c_str());
    EXPECT_EQ(text.GetLength(), 1001);
    EXPECT_EQ(text[0], L'a');
}

TEST(CStringFormat, TranslatesOnlyStringAndCharacterConversions) {
    // The C library reads %s in a wide format as narrow text, so %s and %c gain an "l" and %S
    // becomes %s. Flags and widths stay, and in "%%s" the percent sign is escaped, so the s is
    // ordinary text.
    EXPECT_EQ(AfxTranslateWideFormat(L"%s %5.2f %-20s %c %%s %S"), L"%ls %5.2f %-20ls %lc %%s %s");
}

TEST(CString, SearchAndSlicing) {
    CString text(L"Average spectrum MS3 445.12,300.10 (5-9)");
    EXPECT_EQ(text.Find(L'('), 35);
    EXPECT_EQ(text.Find(L"MS"), 17);
    EXPECT_EQ(text.Find(L"zz"), -1);
    EXPECT_EQ(text.Left(7), L"Average");
    EXPECT_EQ(text.Mid(35), L"(5-9)");
    // A start beyond the end gives an empty text, whereas GetAt below throws for such an index.
    EXPECT_EQ(text.Mid(100), L"");
    EXPECT_EQ(text.Right(3), L"-9)");
    for (int bad : {-1, 100}) {
        try {
            text.GetAt(bad);
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (CInvalidArgException* e) {
            e->Delete();
        }
    }
}

TEST(CString, Utf8RoundTrip) {
    CString text("d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");
    EXPECT_EQ(text, L"d\u00e9j\u00e0 vu \u20ac");
    EXPECT_EQ(text.ToUtf8(), "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");
    // 0xFF cannot occur in UTF-8, so it reads as the replacement character.
    EXPECT_EQ(CString("\xFF"), L"\xFFFD");
    EXPECT_EQ(CString(L"\U0001F600").ToUtf8(), "\xF0\x9F\x98\x80");
    std::string bytes;
    // One character for each encoded length, from one byte to four; the last is the highest code
    // point there is.
    for (char32_t cp : {U'A', U'\u00e9', U'\u20ac', U'\U0010FFFF'})
        AfxAppendUtf8(bytes, cp);
    EXPECT_EQ(bytes, "A\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF");
}

// File names in any encoding come back byte for byte; valid UTF-8 reads as its characters.
TEST(CString, PathsKeepTheirBytes) {
    struct Case {
        std::string path;
        std::wstring wide; // empty: not checked
    } cases[] = {
        {"/data/run.mzML", L"/data/run.mzML"},
        {"/data/caf\xc3\xa9 \xe2\x82\xac.mzML", L"/data/caf\u00e9 \u20ac.mzML"},
        {"caf\xe9 run.mzML", std::wstring(L"caf") + wchar_t(0xDCE9) + L" run.mzML"}, // Latin-1
        {"donn\xe9"
         "es/\xff\xfe\x80.mzML",
         L""},
        {"cut \xe2\x82", L""},                             // a sequence cut short
        {"overlong \xc0\xaf surrogate \xed\xa0\x80", L""}, // not valid UTF-8, kept as bytes
        {"\xf0\x9f\x94\xac/x", L"\U0001F52C/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A byte that is not part of valid UTF-8 is kept as 0xDC00 plus its value: 0xE9 becomes
        // 0xDCE9. Valid UTF-8 never decodes to a surrogate, so the way back can tell such bytes
        // from real characters.
        const CString wide = AfxPathToCString(c.path);
        if (!c.wide.empty()) {
            EXPECT_EQ(wide.str(), c.wide);
        }
        EXPECT_EQ(AfxPathFromCString(wide), c.path);
        // As text, always valid UTF-8: the kept bytes read as U+FFFD.
        EXPECT_EQ(CString(wide.ToUtf8().c_str()).ToUtf8(), wide.ToUtf8());
    }
}

TEST(CArray, GrowsAtTheEndAndRefusesIndexesOutOfRange) {
    CArray<int, int> values;
    // The index equals the size, so the array grows by one and the value lands at the end.
    values.SetAtGrow(values.GetSize(), 4);
    values.Add(5);
    EXPECT_EQ(values.GetSize(), 2);
    EXPECT_EQ(values[1], 5);
    values.ElementAt(0) = 7;
    EXPECT_EQ(values.GetAt(0), 7);
    // With two elements, 2 is the first index past the end.
    for (int bad : {-1, 2}) {
        try {
            values.GetAt(bad);
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (CInvalidArgException* e) {
            e->Delete();
        }
    }
    values.RemoveAll();
    EXPECT_TRUE(values.IsEmpty());
}

TEST(CStringArray, CopyReplacesTheContent) {
    CStringArray a, b;
    a.Add(L"one");
    a.Add(L"two");
    b.Add(L"old");
    b.Copy(a);
    ASSERT_EQ(b.GetSize(), 2);
    EXPECT_EQ(b[1], L"two");
}

// The texts are kept in pools, one byte a character where they can be: every change must leave each
// element what a plain list of strings holds, whatever characters the texts carry, through the pools'
// compaction, and indexes out of range are refused.
TEST(CStringArray, FollowsAPlainListThroughEveryChange) {
    // The kinds lie around the one-byte limit: U+00FF still fits, U+0100 does not. A number is
    // added to each, so even the empty kind gives a text of digits.
    const std::wstring kinds[] = {L"Composite spectrum MS3 445.12,300.10",
                                  L"caf\u00e9 \u00ff",
                                  L"\u0100",
                                  L"\u4e2d\u6587",
                                  std::wstring(1, (wchar_t)0xD800),
                                  L""};
    // The fixed seed gives the same sequence on each run, so a step named in a failure can be
    // reached again.
    std::mt19937 rng(7);
    auto text = [&] { return kinds[rng() % 6] + std::to_wstring(rng() % 1000); };
    CStringArray array, other;
    std::vector<std::wstring> plain;
    for (int step = 0; step < 20000; ++step) {
        const int action = (int)(rng() % 9);
        const int at = plain.empty() ? 0 : (int)(rng() % plain.size());
        if (action < 3 || plain.empty()) {
            const std::wstring t = text();
            array.Add(t);
            plain.push_back(t);
        } else if (action == 3) {
            const std::wstring t = text();
            array.SetAt(at, t.c_str());
            plain[(size_t)at] = t;
        } else if (action == 4) {
            const std::wstring t = text();
            const int count = (int)(rng() % 3);
            array.InsertAt(at, CString(t), count);
            plain.insert(plain.begin() + at, (size_t)count, t);
        } else if (action == 5) {
            // Limited to what is left after the position, because the vector's erase must not run
            // past its end.
            const int count = std::min<int>((int)(rng() % 3), (int)plain.size() - at);
            array.RemoveAt(at, count);
            plain.erase(plain.begin() + at, plain.begin() + at + count);
        } else if (action == 6) {
            // From zero up to two more than now: the array may be cut, emptied or grown, and new
            // elements must be empty texts.
            const int size = (int)(rng() % (plain.size() + 3));
            array.SetSize(size);
            plain.resize((size_t)size);
        } else if (action == 7 && rng() % 50 == 0 && plain.size() < 1000) {
            // Doubles the list, appending an array to itself on the way, where source and target
            // are the same pools. The limit of 1000 stops the doublings from running away.
            other.Copy(array);
            other.Append(other);
            array.Copy(other);
            // A vector may not insert a range of its own elements, so the model needs a copy.
            const std::vector<std::wstring> copy = plain;
            plain.insert(plain.end(), copy.begin(), copy.end());
        } else if (rng() % 100 == 0) {
            // Releasing spare room must not change a single text, so the model does nothing here.
            array.FreeExtra();
        }
        // Comparing the whole list at each step would be slow; the last step is named because
        // 19999 is no multiple of 500.
        if (step % 500 == 0 || step == 19999) {
            ASSERT_EQ(array.GetSize(), (int)plain.size()) << "step " << step;
            for (int i = 0; i < array.GetSize(); ++i) {
                ASSERT_EQ(array.GetAt(i).str(), plain[(size_t)i]) << "step " << step << ", element " << i;
                ASSERT_EQ(array.GetLengthAt(i), (int)plain[(size_t)i].size());
            }
        }
    }
    for (int bad : {-1, array.GetSize()}) {
        try {
            array.SetAt(bad, L"x");
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (CInvalidArgException* e) {
            e->Delete();
        }
    }
    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
}
