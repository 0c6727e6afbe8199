// Damaged arrays: a scan whose arrays cannot be decoded reads as empty, and the run's warning list
// names it (scan number, id) with the reason; the other scans read as always. Both readers agree on
// which scans are damaged and on the kind of damage. Values that are not finite numbers are left out
// of a scan, with a warning naming it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fast_reader_fixtures.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;
using readertest::BackendName;
using readertest::BackendScope;
using readertest::kBackends;
using readertest::Peaks;

namespace {

// The tests below expect 40, 20, 10 and 12 peaks from scans 1 to 4 when nothing is damaged, and
// the first argument asks for a run without an index list.
RunSpec FourScans(bool zlib) {
    return readertest::FourScanRun(false, zlib);
}

// Arrays are counted from 0 through the whole document, two to a scan: 0 and 1 belong to scan 1, 2
// is scan 2's m/z array, 3 its intensity array and 4 scan 3's m/z array.
std::string Payload(const std::string& doc, int n) {
    auto [start, length] = NthBinary(doc, n);
    return doc.substr(start, length);
}

// The n-th array's text edited, its encodedLength kept true to the new text.
template <typename Edit> std::string Damage(std::string doc, int n, Edit edit) {
    auto [start, length] = NthBinary(doc, n);
    const std::string text = edit(doc.substr(start, length));
    // Only text from `start` on changes here, so `start` still marks the array in the search
    // below.
    doc.replace(start, length, text);
    const std::string attribute = "encodedLength=\"";
    // Searching backwards from the text finds the attribute of this array's own element. Left at
    // the old length, it would be reported as damage itself and hide the kind a case is after.
    const std::size_t at = doc.rfind(attribute, start) + attribute.size();
    return doc.replace(at, doc.find('"', at) - at, std::to_string(text.size()));
}

// The first `from` in scan 2 replaced.
std::string Replace(std::string doc, const std::string& from, const std::string& to) {
    // Starting at scan 2's id leaves the same text in scan 1 alone.
    std::size_t at = doc.find(from, doc.find("scan=2\""));
    // A fatal assertion cannot be used in a function that returns a value, so a missing text is
    // recorded as a failure and the document goes back unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        doc.replace(at, from.size(), to);
    return doc;
}

// The encodedLength attribute of scan 2's m/z array replaced by another text.
std::string EncodedLength(const std::string& doc, const std::string& value) {
    const std::string attribute =
        "<binaryDataArray encodedLength=\"" + std::to_string(NthBinary(doc, 2).second) + "\"";
    // The m/z array comes first in scan 2, so it is the one found even if the intensity array has
    // the same length.
    std::size_t at = doc.find(attribute, doc.find("scan=2\""));
    std::string out = doc;
    // Unlike Damage, this leaves the array's text alone and makes only the attribute wrong.
    out.replace(at, attribute.size(), "<binaryDataArray encodedLength=\"" + value + "\"");
    return out;
}

struct ReadBack {
    int openError = 0;
    // Stays empty when the run gives no scans to read.
    std::vector<int> peakCounts; // scans 1 to 4
    std::vector<RunWarning> warnings;
};

// Reads with whichever backend is selected at the time, so a caller that compares readers must set
// its BackendScope first.
ReadBack ReadEveryScan(const std::string& doc, const std::string& name) {
    TempFile file(name);
    EXPECT_TRUE(file.Write(doc));
    ReadBack back;
    CRawfile raw(CString(file.path.c_str()), 0);
    back.openError = raw.GetOpenError();
    if (!raw.GetVirtualMS())
        return back;
    for (int scan = 1; scan <= 4; ++scan) {
        std::unique_ptr<CRawScan> s(raw.GetVirtualMS()->GetScan(scan));
        back.peakCounts.push_back(s->GetNumPeaks());
        // Read twice, listed once.
        std::unique_ptr<CRawScan> again(raw.GetVirtualMS()->GetScan(scan));
    }
    // Taken after the last scan has been read, so that warnings raised by the reading itself are
    // included.
    back.warnings = raw.GetRunWarnings();
    return back;
}

} // namespace

// Each case damages scan 2 alone. Scan 1 before it and scans 3 and 4 after it must keep their 40,
// 10 and 12 peaks, which shows that the damage does not spread.
TEST(DamagedArrays, EachKindOfDamageNamesTheScanAndWhyOnBothReaders) {
    const std::string plain = BuiltText(FourScans(false));
    const std::string zlib = BuiltText(FourScans(true));
    const std::string numpress = WithNumpress(plain, Codec::Slof, false, false);
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* name;
        std::string doc;
        // Compared with the start of the message, so details may follow it.
        const char* fast; // what the fast reader's warning says
        const char*
            reference; // a word the reference reader's warning holds; null: it starts as the fast one's
    };
    // Each edit is meant to reach one particular check. The cut zlib text is rounded down to a
    // multiple of four characters, so it is still valid base64 and fails only in zlib. Scan 1's 40
    // values or scan 3's 10 stand in for the 20 declared. The numpress messages count characters
    // of base64 text, 20 and 8. An arrayLength of 3 on the m/z array leaves the intensity array at
    // the default 20. The absurd length comes to 366210937 MB at 96 bytes a value, with 1048576
    // bytes to the MB.
    const Case cases[] = {
        {"character-outside-the-alphabet",
         Damage(plain, 2, [](std::string p) { return p.replace(4, 1, "-"); }),
         "the m/z array is not valid base64", "base64"},
        {"padding-inside", Damage(plain, 3, [](std::string p) { return p.insert(8, "=="); }),
         "the intensity array is not valid base64", "base64"},
        {"one-character-short", Damage(plain, 2, [](std::string p) { return p.substr(1); }),
         "the m/z array is not valid base64", "base64"},
        {"zlib-garbage", Damage(zlib, 3, [](std::string) { return std::string("QUJDREVGR0hJSktMTU5PUA=="); }),
         "the intensity array is not a valid zlib stream", "zlib"},
        {"zlib-cut", Damage(zlib, 2, [](std::string p) { return p.substr(0, p.size() / 2 / 4 * 4); }),
         "the m/z array is not a valid zlib stream", "zlib"},
        {"zlib-longer-than-declared", Damage(zlib, 2, [&](std::string) { return Payload(zlib, 0); }),
         "the m/z array holds more than the 20 values declared", "values"},
        {"zlib-shorter-than-declared", Damage(zlib, 2, [&](std::string) { return Payload(zlib, 4); }),
         "the m/z array holds 10 values where 20 are declared", "values"},
        {"numpress-garbage",
         Damage(numpress, 3, [](std::string) { return std::string("////////////////////"); }),
         "the intensity array declares 20 values, more than its 20 encoded bytes can hold", "values"},
        {"numpress-cut", Damage(numpress, 3, [](std::string p) { return p.substr(0, 8); }),
         "the intensity array declares 20 values, more than its 8 encoded bytes can hold", "numpress"},
        {"numpress-wrong-values", Damage(numpress, 2, [&](std::string) { return Payload(numpress, 4); }),
         "the m/z array holds 10 values where 20 are declared", "values"},
        {"declared-length-differs", Replace(plain, "defaultArrayLength=\"20\"", "defaultArrayLength=\"21\""),
         "the m/z array holds 20 values where 21 are declared", "values"},
        {"array-lengths-disagree",
         Replace(plain,
                 "<binaryDataArray encodedLength=\"" + std::to_string(NthBinary(plain, 2).second) + "\"",
                 "<binaryDataArray arrayLength=\"3\" encodedLength=\"" +
                     std::to_string(NthBinary(plain, 2).second) + "\""),
         "the m/z and intensity arrays declare 3 and 20 values", "values"},
        {"declared-length-absurd",
         Replace(zlib, "defaultArrayLength=\"20\"", "defaultArrayLength=\"4000000000000\""),
         "the arrays' 4000000000000 values would take 366210937 MB, more than the memory budget of 2048 "
         "MB",
         nullptr},
        {"intensity-array-missing", Replace(plain, "accession=\"MS:1000515\"", "accession=\"MS:1000786\""),
         "the spectrum has an m/z array but no intensity array", "no intensity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (RawfileBackend backend : kBackends) {
            SCOPED_TRACE(BackendName(backend));
            BackendScope scope(backend);
            ReadBack back = ReadEveryScan(c.doc, std::string("damaged-") + c.name + ".mzML");
            // Damage inside one scan's arrays must not fail the open.
            ASSERT_EQ(back.openError, 0);
            EXPECT_EQ(back.peakCounts, (std::vector<int>{40, 0, 10, 12}));
            // One warning, although ReadEveryScan reads the damaged scan twice.
            ASSERT_EQ(back.warnings.size(), 1u);
            EXPECT_EQ(back.warnings[0].scanNumber, 2);
            EXPECT_EQ(back.warnings[0].nativeId, "controllerType=0 controllerNumber=1 scan=2");
            const std::string& message = back.warnings[0].message;
            // Finding the text at position 0 means the message starts with it. Without a reference
            // word, both readers must give the same start.
            if (backend == RawfileBackend::Fast || !c.reference)
                EXPECT_EQ(message.rfind(c.fast, 0), 0u) << message;
            else
                EXPECT_NE(message.find(c.reference), std::string::npos) << message;
        }
    }
}

// The reference backend reads as many characters as an array's encodedLength says: one that is not the
// length of the text is damage on both readers, whatever it says.
TEST(DamagedArrays, AnEncodedLengthThatIsNotTheTextsIsDamageOnBothReaders) {
    const std::string plain = BuiltText(FourScans(false));
    // The true length serves both as the sound value in the list and as the length the warnings
    // quote.
    const std::string length = std::to_string(NthBinary(plain, 2).second);
    // Besides the true length, the list holds a negative number, zero, a length that is too short,
    // one too large for 64 bits, the largest unsigned 64-bit number, and texts that are no number.
    for (std::string value :
         {length, std::string("-5"), std::string("0"), std::string("3"), std::string("99999999999999999999"),
          std::string("18446744073709551615"), std::string("x"), std::string("")}) {
        SCOPED_TRACE("encodedLength " + value);
        const std::string doc = EncodedLength(plain, value);
        for (RawfileBackend backend : kBackends) {
            SCOPED_TRACE(BackendName(backend));
            BackendScope scope(backend);
            ReadBack back = ReadEveryScan(doc, "encoded-length.mzML");
            ASSERT_EQ(back.openError, 0);
            // The control: rewriting the attribute with its true length changes nothing, so the
            // failures below come from the value and not from the edit.
            if (value == length) {
                EXPECT_EQ(back.peakCounts, (std::vector<int>{40, 20, 10, 12}));
                EXPECT_TRUE(back.warnings.empty());
                continue;
            }
            EXPECT_EQ(back.peakCounts, (std::vector<int>{40, 0, 10, 12}));
            ASSERT_EQ(back.warnings.size(), 1u);
            // The message repeats the attribute as it was written, so even a value that fits no
            // integer type must appear unchanged.
            EXPECT_EQ(back.warnings[0].message, "the m/z array's encodedLength (" + value +
                                                    ") is not the length of its text (" + length + ")");
        }
    }
}

TEST(DamagedArrays, ValuesThatAreNotFiniteAreLeftOutWithAWarning) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RunSpec spec = FourScans(false);
    // Index 1 is scan 2. Three different peaks are hit, one by its m/z and two by their intensity,
    // so 17 of its 20 remain.
    spec.scans[1].peaks[3].mz = nan;
    spec.scans[1].peaks[5].intensity = inf;
    spec.scans[1].peaks[6].intensity = -inf;
    // Scan 4 loses only its first peak, 11 of 12 remain, and the warning uses the singular.
    spec.scans[3].peaks[0].mz = inf;
    const std::string doc = BuiltText(spec);
    for (RawfileBackend backend : kBackends) {
        SCOPED_TRACE(BackendName(backend));
        BackendScope scope(backend);
        ReadBack back = ReadEveryScan(doc, "non-finite.mzML");
        ASSERT_EQ(back.openError, 0);
        EXPECT_EQ(back.peakCounts, (std::vector<int>{40, 17, 10, 11}));
        // One warning for each scan, not for each peak, in scan order.
        ASSERT_EQ(back.warnings.size(), 2u);
        EXPECT_EQ(back.warnings[0].scanNumber, 2);
        EXPECT_EQ(back.warnings[0].message, "3 peaks with a non-finite m/z or intensity left out");
        EXPECT_EQ(back.warnings[1].scanNumber, 4);
        EXPECT_EQ(back.warnings[1].message, "1 peak with a non-finite m/z or intensity left out");
    }
}
