// msnav export: the composite written as a one-scan run, read back with the raw-file library.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "rawfile/rawfile.h"
#include "tests/support/StatusLogItems.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Pads expected status log values with trailing spaces. The texts are compared exactly, so a
// field's padding counts as part of its value.
std::wstring Blanks(int n) {
    return std::wstring((std::size_t)n, L' ');
}

// Takes UTF-8 through CString, so that paths from the host side can be compared with the log's
// wide texts.
std::wstring Wide(const std::string& utf8) {
    return CString(utf8.c_str()).str();
}

// The status log's first record: every item is a text of 75 two-byte characters.
std::map<std::wstring, std::wstring> ReadStatusLog(CVirtualMS& stream, std::vector<std::wstring>& labels) {
    // Returns the texts keyed by label and appends the labels to the caller's vector in header
    // order, which the sorted map loses. If a label occurs twice, emplace keeps the first text
    // while the vector gets both.
    std::map<std::wstring, std::wstring> texts;
    const CGenericDataHeader& header = stream.GetStatusLogHeader();
    CStatusLogRecord record = stream.GetStatusLog(0);
    for (int i = 0; i < header.NumFields(); ++i) {
        const std::wstring text = msnavtest::ExportedStatusText(record, i);
        labels.push_back(header[i].Label().str());
        texts.emplace(header[i].Label().str(), text);
    }
    return texts;
}

} // namespace

TEST(HostExportCommand, CompositeReadsBackWithItsChainPeaksAndProvenance) {
    REQUIRE_MSNAV();
    // The directory and the file name each hold a space and a non-ASCII letter, so the command and
    // the reader must both handle such a path.
    std::string dir = OutputDir("export \u00fc");
    std::string out = dir + "/composite \u00e9.mzML";
    ProcessResult r = RunMsnav({"export", SmallRun(), "Composite spectrum MS3 445.12,300.10", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    CRawfile file(CString(out.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file.GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    const runheader& header = stream->GetRunHeader().RunHeader();
    EXPECT_EQ(header.nFirstScan, header.nLastScan);
    // 0.3f widened to double is about 0.30000001, too far from 0.3 for EXPECT_DOUBLE_EQ to accept,
    // hence the cast from float.
    EXPECT_DOUBLE_EQ(header.dMassResolution, (double)0.3f); // the grouping tolerance: the run's resolution

    ScanIndexEntry entry = stream->GetScanIndex(header.nFirstScan);
    EXPECT_DOUBLE_EQ(entry.dStartTime, 0.5); // the middle of the composite's time range, 0.30 to 0.70
    CScanEvent event = stream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 3);
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 445.12);
    EXPECT_DOUBLE_EQ(event.Reaction(1).GetPrecursorMass(), 300.10);

    // The caller owns the scan that GetScan returns; the stream pointer is only borrowed from the
    // file, which must outlive it.
    std::unique_ptr<CRawScan> scan(stream->GetScan(header.nFirstScan));
    ASSERT_NE(scan, nullptr);
    std::vector<std::pair<double, double>> peaks;
    for (int i = 0; i < scan->GetNumPeaks(); ++i)
        peaks.push_back({scan->GetPeaks()[i].dMass, scan->GetPeaks()[i].dIntensity});
    // Pairs compare exactly, so order matters as well: ascending m/z. These masses are all binary
    // fractions such as 300.125, so storing them in single precision would not change them.
    EXPECT_EQ(peaks,
              (std::vector<std::pair<double, double>>{
                  {120.25, 100}, {150.5, 200}, {300.125, 300}, {410.5, 20}, {445.125, 600}, {600.25, 90}}));

    // The provenance rows tell what the command computed.
    std::vector<std::wstring> labels;
    std::map<std::wstring, std::wstring> log = ReadStatusLog(*stream, labels);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0], L"This Rawfile is created by:");
    // Indexing the map with a missing label inserts an empty text, so an absent row shows up as a
    // mismatch here.
    EXPECT_EQ(log[L"Source File Name :"], Wide(fs::path(SmallRun()).filename().string()));
    EXPECT_EQ(log[L"Path File Name :"], Wide(fs::path(SmallRun()).parent_path().string()));
    EXPECT_EQ(log[L"Scan Number :"], L"# 3-7" + Blanks(7));
    EXPECT_EQ(log[L"Retention Time :"], L"0.30-0.70" + Blanks(5));
    EXPECT_EQ(log[L"Average Scans :"], L"2" + Blanks(16));
    EXPECT_EQ(log[L"Tolerance Window :"], L"0.30 amu" + Blanks(13));
    EXPECT_EQ(log[L"Filter :"], L"+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]");
    // The command asked for no subtraction or smoothing, so these rows must be absent, not merely
    // empty. count tells the two apart and, unlike indexing, adds nothing to the map.
    EXPECT_EQ(log.count(L"Subtract Settings 1 :"), 0u);
    EXPECT_EQ(log.count(L"Smoothing :"), 0u);
}

// Exports a total composite and expects one reaction, the 445.12 precursor, at MS2. Then it asks
// for an average under a --kind list that leaves averages out.
TEST(HostExportCommand, TotalCompositeIsAnMS2ScanAndKindsAreChecked) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("export total");
    std::string out = dir + "/total.mzML";
    ProcessResult r = RunMsnav({"export", SmallRun(), "Total composite spectrum for 445.12", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    CRawfile file(CString(out.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CVirtualMS* stream = file.GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    CScanEvent event =
        stream->GetScanEvent(stream->GetScanIndex(stream->GetRunHeader().RunHeader().nFirstScan));
    EXPECT_EQ(event.MSOrder(), 2);
    ASSERT_EQ(event.NumReactions(), 1);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 445.12);

    // An average is a spectrum to export like any other, unless --kind says which kinds are wanted.
    std::string refused = dir + "/average.mzML";
    ProcessResult average = RunMsnav({"export", SmallRun(), "Average spectrum MS2 445.12 (2-10)", "--kind",
                                      "composite,total", "-o", refused});
    EXPECT_EQ(average.status, 1);
    // The message names both the kind found and the kinds allowed, repeating the --kind list as it
    // was given.
    EXPECT_EQ(average.err, "msnav: 'Average spectrum MS2 445.12 (2-10)' gives an average spectrum, not a "
                           "composite or total composite one (--kind composite,total)\n");
    // A refused export must leave no output file, not even an empty one.
    EXPECT_FALSE(fs::exists(refused));
}
