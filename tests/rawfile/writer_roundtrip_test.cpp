// Files the writer makes, read back through this library's own reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/fixtures/RunBuilder.h"
#include "write_test_support.h"

namespace {

// Exports a scan, opens it with CRawfile and compares the run header, scan index, event, peaks and
// filter text with what was written. The first test takes a centroid MS3 with a status log, whose
// values WideText unpacks from the layout WideRecord made; the second takes a negative profile MS1
// without a log. Neither sets a backend, so both use the one currently in force.
std::wstring WideText(const CStatusLogRecord& record, int item) {
    std::wstring text;
    for (int unit = 0; unit < 75; ++unit) {
        std::uint16_t u;
        std::memcpy(&u, record.values.data() + (size_t)item * 150 + 2 * (size_t)unit, 2);
        // A zero unit ends the text; the loop's bound of 75 keeps a full item from running into
        // the next one.
        if (u == 0)
            break;
        text += (wchar_t)u;
    }
    return text;
}

} // namespace

TEST(WriterRoundTrip, TheExportedScanReadsBackThroughOurReader) {
    const std::string path = fixtures::TempPath("writer-roundtrip.mzML");
    rawtest::OneScan scan;
    scan.massResolution = 0.1f; // widened: 0.10000000149011612 must come back exactly
    ASSERT_TRUE(rawtest::Export(path, scan).finished);

    auto file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
    ASSERT_EQ(file->GetOpenError(), 0) << file->GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file->GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    const runheader& header = stream->GetRunHeader().RunHeader();
    EXPECT_EQ(header.nFirstScan, 1200);
    EXPECT_EQ(header.nLastScan, 1200);
    // Compared with the widened float, because the double 0.1 is a different number and would not
    // be equal.
    EXPECT_EQ(header.dMassResolution, (double)0.1f);
    EXPECT_DOUBLE_EQ(header.dStartTime, 13.0);
    EXPECT_EQ(header.nStatusLogCount, 1);

    const ScanIndexEntry entry = stream->GetScanIndex(1200);
    EXPECT_EQ(entry.nScanNumber, 1200);
    EXPECT_DOUBLE_EQ(entry.dStartTime, 13.0);
    EXPECT_DOUBLE_EQ(entry.dTIC, 30.0);
    EXPECT_EQ(IsProfileScan(entry.nDataType), 0);
    const CScanEvent event = stream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 3);
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_EQ(event.Reaction(0).GetPrecursorMass(), 750.40);
    EXPECT_EQ(event.Reaction(1).GetPrecursorMass(), 520.25);
    EXPECT_EQ(event.m_cPolarity, 1);
    // The run holds one scan, so the walk ends right after it with -1.
    EXPECT_EQ(stream->GetNextScanIndex(1200, nullptr), -1);

    std::unique_ptr<CRawScan> read(stream->GetScan(1200));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetNumPeaks(), 2);
    EXPECT_EQ(read->GetPeaks()[0].dMass, 100.0);
    EXPECT_EQ(read->GetPeaks()[0].dIntensity, 10.0);
    EXPECT_EQ(read->GetPeaks()[1].dMass, 200.5);
    EXPECT_EQ(read->GetPeaks()[1].dIntensity, 20.0);
    const CString filter = read->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2);
    // This scan has no filter text, so WriteScan skipped WriteScanFilter; the filter read back
    // must still name the order and both precursors. Find gives a position, or -1 when the text is
    // absent, hence the comparison with 0.
    EXPECT_GE(filter.Find(L"ms3 750.40@"), 0) << filter.ToUtf8();
    EXPECT_GE(filter.Find(L"520.25@"), 0) << filter.ToUtf8();

    const CGenericDataHeader& log = stream->GetStatusLogHeader();
    ASSERT_EQ(log.NumFields(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].Label(), scan.statusLog[(size_t)i].label.c_str());
        EXPECT_EQ(log[i].DataType(), GDT_WCHAR_STRING);
        EXPECT_EQ(log[i].StringLengthOrPrecision(), 75);
    }
    const CStatusLogRecord record = stream->GetStatusLog(0);
    ASSERT_TRUE(record.bValid);
    EXPECT_EQ(record.fTime, 12.5f);
    // Asserted before WideText reads 150 bytes an item straight from the record without checking
    // its length.
    ASSERT_EQ(record.values.size(), log.RecordSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WideText(record, i), scan.statusLog[(size_t)i].value) << i;
    // The reader is closed before its file is removed; stream must not be used after this.
    file.reset();
    std::filesystem::remove(path);
}

TEST(WriterRoundTrip, ANegativeProfileMs1WithoutStatusLogReadsBack) {
    const std::string path = fixtures::TempPath("writer-roundtrip-ms1.mzML");
    rawtest::OneScan scan;
    scan.msOrder = 1;
    // Has to go with the order of 1: WriteScan makes a reaction for each precursor, and the two
    // defaults would otherwise be written into an MS1 event.
    scan.precursors.clear();
    scan.polarity = 0;
    scan.dataType = 1;
    // WriteScan then makes neither the log's header call nor its record call, and the file must
    // open without them.
    scan.writeStatusLog = false;
    scan.scanNumber = 7;
    ASSERT_TRUE(rawtest::Export(path, scan).finished);
    auto file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
    ASSERT_EQ(file->GetOpenError(), 0);
    CVirtualMS* stream = file->GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    const ScanIndexEntry entry = stream->GetScanIndex(7);
    EXPECT_EQ(entry.nScanNumber, 7);
    EXPECT_NE(IsProfileScan(entry.nDataType), 0);
    const CScanEvent event = stream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 1);
    EXPECT_EQ(event.NumReactions(), 0);
    EXPECT_EQ(event.m_cPolarity, 0);
    std::unique_ptr<CRawScan> read(stream->GetScan(7));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsProfile());
    // The minus sign stands for the polarity of 0 and the p for the profile data type of 1 set
    // above.
    EXPECT_GE(read->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).Find(L"- p "), 0);
    file.reset();
    std::filesystem::remove(path);
}
