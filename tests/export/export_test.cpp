/*
 * Exports composites built by hand and reads the files back, which isolates the writer from the
 * engine's own computation. A test puts a composite, its filter text and a tolerance into the
 * engine, usually describes a host's plot in a display set, exports to a private directory and
 * reopens the result. The checks cover the scan, its event, the status log and the directory
 * listing. Failing exports are tested as closely as successful ones: they must leave the target,
 * the directory and the composite's index entry as they were.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine/MSnData.h"
#include "plot/display.h"
#include "rawfile/rawfile.h"
#include "tests/export/ExportTestAccess.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/StatusLogItems.h"

namespace fs = std::filesystem;
using A = MSnDataTestAccess;

namespace {

// The blanks are part of the stored texts, and their number differs from row to row: "Prismviewer"
// takes 7 and fills 18 characters, "# 3-4" takes 7 and fills 12. Comparisons must therefore
// include them.
std::wstring Blanks(int n) {
    return std::wstring((std::size_t)n, L' ');
}

CString Wide(const std::string& text) {
    return CString(text.c_str());
}

// A directory of its own for each test, so that "nothing else appeared" can be checked by listing it.
struct TempDir {
    fs::path path;
    // Clears what an interrupted run left, since a stale file would spoil the comparisons of the
    // listing.
    explicit TempDir(const std::string& name) : path(fixtures::TempPath(name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Uses the overload that reports through an error code, because an exception leaving a
    // destructor would end the process.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Lists bare names of the top level only. What lies inside a subdirectory has to be checked
    // separately.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

// The source run that the host plots: MS1, MS2 of 750.40 and MS3 of 750.40 then 520.25.
fixtures::RunSpec SourceRun() {
    fixtures::RunSpec run;
    run.scans.push_back(fixtures::Ms1Scan(12.0, {{750.40, 1000.0}, {900.0, 200.0}}));
    run.scans.push_back(fixtures::MsnScan(12.5, {750.40}, {{520.25, 800.0}, {600.0, 90.0}}));
    run.scans.push_back(fixtures::MsnScan(13.0, {750.40, 520.25}, {{140.5, 10.0}, {300.0, 55.0}}));
    run.scans.push_back(fixtures::MsnScan(13.5, {750.40, 520.25}, {{141.0, 12.0}, {301.0, 50.0}}));
    return run;
}

// The composite an engine would hold: peaks, an index entry and its filter text.
struct Composite {
    // Holds the scan by value, so the pointer given to the engine is valid only as long as this
    // object lives.
    CRawScan scan{nullptr};
    explicit Composite(std::vector<std::pair<double, double>> peaks, double dStartTime = 13.0) {
        // The parentheses zero the array, so peak fields that are not assigned below hold zero and
        // not leftover memory.
        DataPeak* array = new DataPeak[peaks.size()]();
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            array[i].dMass = peaks[i].first;
            array[i].dIntensity = peaks[i].second;
            array[i].fResolution = 1.0f;
        }
        scan.SetReadings(array, (int)peaks.size(), 0);
        ScanIndexEntry entry{};
        entry.nScanNumber = 3;
        entry.nDataType = kDataTypeCentroid;
        entry.dStartTime = dStartTime;
        // The total is summed from the peaks: intensities of 10, 55 and 50 give 115.
        entry.dTIC = 0.0;
        for (auto& p : peaks)
            entry.dTIC += p.second;
        // These limits match the [140.00-1515.00] of the filter texts used with this composite,
        // and the test peaks lie between them.
        entry.dLowMass = 140.0;
        entry.dHighMass = 1515.0;
        scan.SetScanIndexEntry(entry);
    }
};

// The engine with a composite and its filter text, as CompositeSpectra leaves them.
void HoldComposite(CMSnData& data, CRawScan& scan, const wchar_t* filter, float tolerance = 0.35f) {
    // Stores only the address, so the scan must stay alive for as long as the engine may export
    // it. The default tolerance is a float, which matters where the header's double is compared
    // with it.
    A::CompositeScan(data) = &scan;
    A::CompositeFilter(data) = filter;
    A::Tolerance(data) = tolerance;
}

// The host's plot of the composite, with every setting the status log reports.
struct HostPlot {
    // The source is declared before the set because the set and its spectrum display point to it;
    // members are destroyed in reverse order, so the source goes last.
    CRawfile source;
    CrawDisplaySet set;
    explicit HostPlot(const std::string& path, CRawScan* pPlotted) : source(Wide(path), 0) {
        set.SetDataFile(&source);
        set.GetSpectrumDisplay()->SetDataFile(&source);
        CRawScan* plotted[] = {pPlotted};
        set.GetSpectrumDisplay()->SetLastPlottedData(plotted, 1);
        // Scans 3 and 4 are the two MS3 scans of the source run, which is also why the averaged
        // count is 2. The log shows them as "# 3-4" and "2".
        set.GetSpectrumDisplay()->SetScanRange(3, 4);
        set.SetAveragedScans(0, 2);
        // The middle of this range, 13.0, becomes the start time of the exported scan.
        set.SetRetentionTimeRange(12.0, 14.0);
        set.SetSubtractSettings({1, 2.0, 2.0, 0, 0.0, 0.0});
        // The tolerance comes out as "10.00 ppm" and the smoothing below as "7 Boxcar", so
        // changing these numbers changes the expected log texts.
        set.SetToleranceSettings({1, 10.0, 1});
        set.SetSmoothingSettings({1, 7, 0});
    }
};

// Labels and texts run in parallel, one pair for each item. The time starts at -1 so that a log
// that was never read cannot pass for a record at time zero.
struct StatusLog {
    std::vector<std::wstring> labels;
    std::vector<std::wstring> texts;
    float time = -1.0f;
};

// Reads a status log of 75-character wide texts back from a file.
StatusLog ReadStatusLog(CVirtualMS& stream) {
    StatusLog log;
    const CGenericDataHeader& header = stream.GetStatusLogHeader();
    CStatusLogRecord record = stream.GetStatusLog(0);
    log.time = record.fTime;
    // The item type and length are checked for every field, the ones taken over from the source
    // included, because the export turns them all into texts. A header without fields gives empty
    // lists.
    for (int i = 0; i < header.NumFields(); ++i) {
        log.labels.push_back(header[i].Label().str());
        EXPECT_EQ(header[i].DataType(), GDT_WCHAR_STRING);
        EXPECT_EQ(header[i].StringLengthOrPrecision(), 75);
        const std::wstring text = msnavtest::ExportedStatusText(record, i);
        log.texts.push_back(text);
    }
    return log;
}

// Returns the first match. The provenance rows come before the source's items, so a label that
// occurs in both yields the row's text.
std::wstring TextOf(const StatusLog& log, const std::wstring& label) {
    for (std::size_t i = 0; i < log.labels.size(); ++i)
        if (log.labels[i] == label)
            return log.texts[i];
    // A marker instead of an empty string, because rows such as "StatusLog Information:" exist and
    // have an empty text.
    return L"<no item>";
}

class ExportTest : public ::testing::Test {
protected:
    // The directory must be declared before the source path, whose initializer already uses it.
    // Naming it after the running test keeps the tests out of each other's listings.
    TempDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string sourcePath = dir.File("source.mzML");
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without its
    // source run.
    void SetUp() override { ASSERT_TRUE(fixtures::WriteRun(SourceRun(), sourcePath)); }
};

TEST_F(ExportTest, MS3CompositeReadsBackAsOneScanWithItsChainPeaksStatusLogAndResolution) {
    CMSnData data;
    Composite composite({{140.5, 10.0}, {300.0, 55.0}, {301.0, 50.0}});
    // Two different filter texts are in play. This one, with CMP and bare masses, supplies the
    // scan event; the one set on the scan below, with activation energies, is what the log's
    // Filter row shows.
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms3 750.40 520.25 [140.00-1515.00]", 0.35f);
    composite.scan.SetFilterText(L"+ c NSI Full ms3 750.40@cid35.00 520.25@cid35.00 [140.00-1515.00]");
    HostPlot plot(sourcePath, &composite.scan);
    ASSERT_EQ(plot.source.GetOpenError(), 0);

    std::string out = dir.File("composite.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(out), &plot.set));
    // The full listing also proves that no temporary file stayed behind next to the target.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"composite.mzML", "source.mzML"}));

    // The composite's own entry took the written values.
    const ScanIndexEntry* pEntry = composite.scan.GetScanIndexEntry();
    // The export writes into the entry of the composite it was given, so the data type is no
    // longer the centroid code set at construction.
    EXPECT_EQ(pEntry->nDataType, kDataTypeComposite);
    EXPECT_EQ(pEntry->nSegment, -1);
    EXPECT_DOUBLE_EQ(pEntry->dStartTime, 13.0);

    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(out, &message)) << message;

    CRawfile file(Wide(out), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* pStream = file.GetVirtualMS();
    ASSERT_NE(pStream, nullptr);
    const runheader& header = pStream->GetRunHeader().RunHeader();
    EXPECT_EQ(header.nFirstScan, header.nLastScan);
    EXPECT_DOUBLE_EQ(header.dMassResolution, (double)0.35f);
    // Asking for the scan after the only one returns -1, which shows that nothing follows it in
    // the file.
    EXPECT_EQ(pStream->GetNextScanIndex(header.nFirstScan, nullptr), -1);

    ScanIndexEntry entry = pStream->GetScanIndex(header.nFirstScan);
    EXPECT_DOUBLE_EQ(entry.dStartTime, 13.0);
    EXPECT_DOUBLE_EQ(entry.dLowMass, 140.0);
    EXPECT_DOUBLE_EQ(entry.dHighMass, 1515.0);
    CScanEvent event = pStream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 3);
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 750.40);
    EXPECT_DOUBLE_EQ(event.Reaction(1).GetPrecursorMass(), 520.25);
    EXPECT_EQ(event.m_cPolarity, 1);
    // The " c " composite reads back as 0, the centroid value; a profile composite gives 1.
    EXPECT_EQ(event.m_cDataType, 0);

    std::unique_ptr<CRawScan> pScan(pStream->GetScan(header.nFirstScan));
    ASSERT_NE(pScan, nullptr);
    ASSERT_EQ(pScan->GetNumPeaks(), composite.scan.GetNumPeaks());
    for (int i = 0; i < pScan->GetNumPeaks(); ++i) {
        EXPECT_DOUBLE_EQ(pScan->GetPeaks()[i].dMass, composite.scan.GetPeaks()[i].dMass);
        EXPECT_DOUBLE_EQ(pScan->GetPeaks()[i].dIntensity, composite.scan.GetPeaks()[i].dIntensity);
    }

    // The status log: the provenance rows, then the source's first record as texts.
    StatusLog log = ReadStatusLog(*pStream);
    // The fixed indexes and the subtraction below rely on a filled log, so a short one stops the
    // test here.
    ASSERT_GE(log.labels.size(), 40u);
    EXPECT_EQ(log.labels[0], L"This Rawfile is created by:");
    EXPECT_EQ(log.texts[0], L"Prismviewer" + Blanks(7));
    EXPECT_EQ(TextOf(log, L"Source File Name :"), L"source.mzML");
    // The test's directory is longer than an item holds: it is cut to its first 74 characters.
    ASSERT_GT(dir.path.wstring().size(), 74u);
    // The check above depends on the length of the directory name, which contains this test's
    // name; a shorter test name could make it fail.
    EXPECT_EQ(TextOf(log, L"Path File Name :"), dir.path.wstring().substr(0, 74));
    EXPECT_EQ(TextOf(log, L"Instrument Descriptor :"), L"Hybrid IT-FT" + Blanks(8));
    EXPECT_EQ(TextOf(log, L"Scan Number :"), L"# 3-4" + Blanks(7));
    EXPECT_EQ(TextOf(log, L"Retention Time :"), L"12.00-14.00" + Blanks(5));
    EXPECT_EQ(TextOf(log, L"Average Scans :"), L"2" + Blanks(16));
    EXPECT_EQ(TextOf(log, L"Subtract Settings 1 :"), L"2.00" + Blanks(16));
    EXPECT_EQ(TextOf(log, L"Smoothing :"), L"7 Boxcar");
    EXPECT_EQ(TextOf(log, L"Tolerance Window :"), L"10.00 ppm" + Blanks(13));
    // This is the plotted scan's own filter text, not the CMP text held by the engine.
    EXPECT_EQ(TextOf(log, L"Filter :"), L"+ c NSI Full ms3 750.40@cid35.00 520.25@cid35.00 [140.00-1515.00]");
    EXPECT_EQ(TextOf(log, L"StatusLog Information:"), L"");

    // The source's items follow the rows, with the source's record turned into text.
    CVirtualMS* pSource = plot.source.GetVirtualMS();
    const CGenericDataHeader& sourceHeader = pSource->GetStatusLogHeader();
    // The rows are counted backwards from the end: all labels less the source's fields leaves the
    // provenance rows, the last of which must be the dashed separator.
    std::size_t nRows = log.labels.size() - (std::size_t)sourceHeader.NumFields();
    EXPECT_EQ(log.labels[nRows - 1], L"----------------------");
    for (int j = 0; j < sourceHeader.NumFields(); ++j)
        EXPECT_EQ(log.labels[nRows + (std::size_t)j], sourceHeader[j].Label().str());
    // The record takes its time from the source's first record, not from the exported scan's 13.0.
    EXPECT_FLOAT_EQ(log.time, pSource->GetStatusLog(0).fTime);
}

// Order, chain and polarity come from the filter text; the data type is the composite's own, whatever
// the filter's mark says (a converter may have centroided profile scans whose filters still say " p ").
TEST_F(ExportTest, EventTakesOrderChainAndPolarityFromTheFilterTextAndTheDataTypeFromTheComposite) {
    struct Case {
        const wchar_t* filter;
        // Decides the type stored in the composite's entry before the export, independently of the
        // filter's " c " or " p ".
        bool profileComposite;
        int order;
        std::vector<double> chain;
        int polarity;
        int dataType;
    };
    // The third and fourth cases set filter and composite against each other: " p " on centroid
    // data must give 0, " c " on profile data 1. The second is the only one with negative
    // polarity, and the last shows that a text without a sign counts as positive.
    const Case cases[] = {
        {L"+ c NSI Full TCMP ms2 750.40 [140.00-1515.00]", false, 2, {750.40}, 1, 0},
        {L"- c NSI Full CMP ms3 750.40 520.25 [140.00-1515.00]", false, 3, {750.40, 520.25}, 0, 0},
        {L"+ p NSI Full CMP ms2 750.40 [140.00-1515.00]", false, 2, {750.40}, 1, 0},
        {L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]", true, 2, {750.40}, 1, 1},
        // The walk read no level: order 0 sets no chain; the event keeps its default order.
        {L"+ c NSI Full CMP ms0  [140.00-1515.00]", false, 1, {}, 1, 0},
        {L"[140.00-1515.00]", false, 1, {}, 1, 0},
    };
    // Each case builds its own engine and composite, because an export overwrites the data type in
    // the entry and would carry over into the next case.
    for (const Case& c : cases) {
        CMSnData data;
        Composite composite({{150.0, 5.0}, {400.0, 9.0}});
        // The entry is copied, changed and set again, so the other fields keep the values from the
        // constructor.
        ScanIndexEntry compositeEntry = *composite.scan.GetScanIndexEntry();
        compositeEntry.nDataType = c.profileComposite ? kDataTypeProfile : kDataTypeCentroid;
        composite.scan.SetScanIndexEntry(compositeEntry);
        HoldComposite(data, composite.scan, c.filter);
        CrawDisplaySet set;
        // The middle of this range is 1.5, far from the composite's own 13.0, so the time read
        // back shows which of the two was written.
        set.SetRetentionTimeRange(1.0, 2.0);
        std::string out = dir.File("event.mzML");
        ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(out), &set)) << CString(c.filter).ToUtf8();

        CRawfile file(Wide(out), 0);
        ASSERT_EQ(file.GetOpenError(), 0);
        CVirtualMS* pStream = file.GetVirtualMS();
        int scan = pStream->GetRunHeader().RunHeader().nFirstScan;
        ScanIndexEntry entry = pStream->GetScanIndex(scan);
        CScanEvent event = pStream->GetScanEvent(entry);
        EXPECT_EQ(event.MSOrder(), c.order) << CString(c.filter).ToUtf8();
        ASSERT_EQ(event.NumReactions(), (int)c.chain.size());
        for (std::size_t i = 0; i < c.chain.size(); ++i)
            EXPECT_DOUBLE_EQ(event.Reaction((int)i).GetPrecursorMass(), c.chain[i]);
        EXPECT_EQ(event.m_cPolarity, c.polarity);
        EXPECT_EQ(event.m_cDataType, c.dataType);
        // The composite's filter text is stored and read back as the scan's filter, as it was.
        std::unique_ptr<CRawScan> read(pStream->GetScan(scan));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2), CString(c.filter));
        EXPECT_DOUBLE_EQ(entry.dStartTime, 1.5);
        std::string message;
        EXPECT_TRUE(fixtures::ValidatesAsMzML(out, &message)) << message;
        // Every case writes to the same name, so the file is removed to make sure that the next
        // case reads its own export.
        fs::remove(out);
    }
}

TEST_F(ExportTest, WithoutADisplaySetTheScanKeepsTheCompositeTimeAndTheLogOnlyTheCreatorRow) {
    CMSnData data;
    // A start time of 12.75 instead of the default 13.0 makes it visible that the composite's own
    // time was kept.
    Composite composite({{150.0, 5.0}, {400.0, 9.0}}, 12.75);
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]");
    std::string out = dir.File("alone.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(out)));
    EXPECT_DOUBLE_EQ(composite.scan.GetScanIndexEntry()->dStartTime, 12.75);

    CRawfile file(Wide(out), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CVirtualMS* pStream = file.GetVirtualMS();
    ScanIndexEntry entry = pStream->GetScanIndex(pStream->GetRunHeader().RunHeader().nFirstScan);
    EXPECT_DOUBLE_EQ(entry.dStartTime, 12.75);
    StatusLog log = ReadStatusLog(*pStream);
    // Comparing the whole list, and not just its first item, rules out extra rows that would
    // describe a plot nobody supplied.
    EXPECT_EQ(log.labels, (std::vector<std::wstring>{L"This Rawfile is created by:"}));
    EXPECT_EQ(log.texts, (std::vector<std::wstring>{L"Prismviewer" + Blanks(7)}));
    EXPECT_FLOAT_EQ(log.time, 0.0f);
}

TEST_F(ExportTest, NothingToExportCreatesNoFile) {
    CMSnData data;
    std::string out = dir.File("none.mzML");
    // A new engine holds no composite at all, and the call must return false before it creates a
    // file.
    EXPECT_FALSE(data.ExportCompositeSpectrum(Wide(out)));

    // A composite made from no member has no index entry: refused too.
    CRawScan empty(nullptr);
    // Pointer and filter text are both present here, so the refusal can only be due to the missing
    // index entry.
    HoldComposite(data, empty, L"CMP ms0  [0.00-0.00]");
    CrawDisplaySet set;
    EXPECT_FALSE(data.ExportCompositeSpectrum(Wide(out), &set));

    // Single and average spectra clear the composite (as ResetMSnValues does).
    Composite composite({{150.0, 5.0}});
    // A composite that could be exported is put in first, so the refusal after the reset is caused
    // by the reset.
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]");
    data.ResetMSnValues();
    EXPECT_FALSE(data.ExportCompositeSpectrum(Wide(out), &set));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"source.mzML"}));
}

TEST_F(ExportTest, UnwritableTargetsReturnFalseAndLeaveNothingBehind) {
    CMSnData data;
    Composite composite({{150.0, 5.0}, {400.0, 9.0}});
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]");
    CrawDisplaySet set;
    // An export that went through would set the start time to 5.0. The composite has 13.0, so a
    // premature change would show in the comparison at the end.
    set.SetRetentionTimeRange(4.0, 6.0);
    // A copy by value, since the pointer refers to the very entry that the export may change.
    ScanIndexEntry before = *composite.scan.GetScanIndexEntry();

    fs::create_directories(dir.path / "existing-directory");
    std::ofstream(dir.File("a-file")) << "not a directory";
    const std::string targets[] = {
        dir.File("missing/out.mzML"),    // a directory that does not exist
        dir.File("a-file/out.mzML"),     // a file where the directory should be
        dir.File("existing-directory"),  // a directory where the file should be
        dir.File("existing-directory/"), // no file name at all
        std::string(),                   // no path at all
    };
    // Taken after the obstacles are created, so they count as part of the expected state.
    std::set<std::string> entries = dir.Entries();
    // One composite serves all targets in turn, so a failure that damaged it would carry over and
    // be caught after the loop.
    for (const std::string& target : targets) {
        EXPECT_FALSE(data.ExportCompositeSpectrum(Wide(target), &set)) << target;
        EXPECT_EQ(dir.Entries(), entries) << target;
        // The listing does not look into subdirectories, so a temporary file dropped in this one
        // needs a check of its own.
        EXPECT_TRUE(fs::is_empty(dir.path / "existing-directory")) << target;
    }
    std::ifstream in(dir.File("a-file"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a directory");
    // A failed export leaves the composite as it was.
    EXPECT_EQ(std::memcmp(&before, composite.scan.GetScanIndexEntry(), sizeof before), 0);
}

// Files of this process may not grow past a limit while it lives: writes beyond it fail (EFBIG)
// instead of raising SIGXFSZ.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // The signal is ignored before the limit is lowered; in the other order a write in between
        // could end the process.
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can
        // still raise the soft one again afterwards.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit is lifted first, so no write can meet it once the old signal
    // handler is back.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

TEST_F(ExportTest, AWriteThatFailsHalfwayLeavesTheTargetAsItWas) {
    CMSnData data;
    std::vector<std::pair<double, double>> peaks;
    // The 5000 masses run from 150.0 to 1399.75, inside the composite's range, and the intensities
    // cycle from 1 to 97.
    for (int i = 0; i < 5000; ++i)
        peaks.emplace_back(150.0 + 0.25 * i, 1.0 + i % 97);
    Composite composite(peaks);
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]");
    CrawDisplaySet set;
    set.SetRetentionTimeRange(4.0, 6.0);

    std::string target = dir.File("kept.mzML");
    std::ofstream(target) << "an earlier export";
    // The earlier export already exists, so the same set of names is expected after the failure
    // and after the later success.
    std::set<std::string> entries = dir.Entries();
    {
        // The limit applies to the whole process, so it lives in a block around this one call and
        // is gone before the checks run.
        FileSizeLimit limit(4096); // the file needs far more than this
        EXPECT_FALSE(data.ExportCompositeSpectrum(Wide(target), &set));
    }
    // Unchanged names mean that the partly written data was cleaned up, and the content below
    // shows that it never reached the target.
    EXPECT_EQ(dir.Entries(), entries);
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "an earlier export");
    // The plot's range would have given 5.0; the old 13.0 shows that the entry is not touched
    // until the write succeeds.
    EXPECT_DOUBLE_EQ(composite.scan.GetScanIndexEntry()->dStartTime, 13.0);

    // Without the limit the same export replaces the earlier file.
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(target), &set));
    // Replacing the target adds no second file, and the listing is the same as before.
    EXPECT_EQ(dir.Entries(), entries);
    CRawfile file(Wide(target), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CVirtualMS* pStream = file.GetVirtualMS();
    std::unique_ptr<CRawScan> pScan(pStream->GetScan(pStream->GetRunHeader().RunHeader().nFirstScan));
    ASSERT_NE(pScan, nullptr);
    EXPECT_EQ(pScan->GetNumPeaks(), 5000);
}

// What a reader makes of an exported file.
struct ReadBack {
    // Starts at -1 because 0 means a successful open, so a result that was never filled in cannot
    // look like one.
    int nOpenError = -1;
    int nOrder = 0;
    std::vector<double> chain;
    std::vector<std::pair<double, double>> peaks;
    double dResolution = 0.0;
    double dStartTime = 0.0;
    StatusLog log;
};

// Reads one file through the chosen reader. The choice is a process-wide setting, so the previous
// one is saved and put back for later tests. A file that does not open leaves everything but the
// error code at its defaults.
ReadBack ReadWith(RawfileBackend backend, const std::string& path) {
    RawfileBackend previous = RawfileGetBackend();
    RawfileSetBackend(backend);
    ReadBack result;
    {
        // The inner block closes the file before the backend is switched back, so one reader
        // serves it from opening to closing.
        CRawfile file(Wide(path), 0);
        result.nOpenError = file.GetOpenError();
        CVirtualMS* pStream = file.GetVirtualMS();
        if (result.nOpenError == 0 && pStream != nullptr) {
            const runheader& header = pStream->GetRunHeader().RunHeader();
            result.dResolution = header.dMassResolution;
            ScanIndexEntry entry = pStream->GetScanIndex(header.nFirstScan);
            result.dStartTime = entry.dStartTime;
            CScanEvent event = pStream->GetScanEvent(entry);
            result.nOrder = event.MSOrder();
            for (int i = 0; i < event.NumReactions(); ++i)
                result.chain.push_back(event.Reaction(i).GetPrecursorMass());
            std::unique_ptr<CRawScan> pScan(pStream->GetScan(header.nFirstScan));
            // A missing scan leaves the peak list empty and lets the caller's comparison fail,
            // since an ASSERT is not possible in a function that returns a value.
            for (int i = 0; pScan && i < pScan->GetNumPeaks(); ++i)
                result.peaks.emplace_back(pScan->GetPeaks()[i].dMass, pScan->GetPeaks()[i].dIntensity);
            result.log = ReadStatusLog(*pStream);
        }
    }
    RawfileSetBackend(previous);
    return result;
}

// The library's own reader and the reference reader (ProteoWizard's) read the same file alike.
TEST_F(ExportTest, TheReferenceReaderReadsTheExportedFileAsOurReaderDoes) {
    CMSnData data;
    Composite composite({{140.5, 10.0}, {300.0, 55.0}, {301.0, 50.0}});
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms3 750.40 520.25 [140.00-1515.00]", 0.35f);
    HostPlot plot(sourcePath, &composite.scan);
    std::string out = dir.File("both.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(out), &plot.set));

    ReadBack reference = ReadWith(RawfileBackend::Reference, out);
    ReadBack fast = ReadWith(RawfileBackend::Fast, out);
    // The reference result is checked against the known values first. Comparing the readers only
    // with each other would also pass if both were wrong in the same way.
    ASSERT_EQ(reference.nOpenError, 0);
    EXPECT_EQ(reference.nOrder, 3);
    EXPECT_EQ(reference.chain, (std::vector<double>{750.40, 520.25}));
    EXPECT_EQ(reference.peaks,
              (std::vector<std::pair<double, double>>{{140.5, 10.0}, {300.0, 55.0}, {301.0, 50.0}}));
    EXPECT_DOUBLE_EQ(reference.dResolution, (double)0.35f);
    EXPECT_DOUBLE_EQ(reference.dStartTime, 13.0);
    EXPECT_EQ(TextOf(reference.log, L"Scan Number :"), L"# 3-4" + Blanks(7));

    ASSERT_EQ(fast.nOpenError, 0);
    EXPECT_EQ(fast.nOrder, reference.nOrder);
    EXPECT_EQ(fast.chain, reference.chain);
    // These are exact comparisons of doubles: both readers decode the same stored numbers, so not
    // even a rounding difference is accepted.
    EXPECT_EQ(fast.peaks, reference.peaks);
    EXPECT_EQ(fast.dResolution, reference.dResolution);
    EXPECT_EQ(fast.dStartTime, reference.dStartTime);
    EXPECT_EQ(fast.log.labels, reference.log.labels);
    EXPECT_EQ(fast.log.texts, reference.log.texts);
    EXPECT_EQ(fast.log.time, reference.log.time);
}

TEST_F(ExportTest, PlotsWithoutASourceRunGiveARecordOfTheRowsAloneAtTimeZero) {
    CMSnData data;
    Composite composite({{150.0, 5.0}, {400.0, 9.0}});
    composite.scan.SetFilterText(L"+ c NSI Full ms2 750.40@cid35.00 [140.00-1515.00]");
    HoldComposite(data, composite.scan, L"+ c NSI Full CMP ms2 750.40 [140.00-1515.00]");
    CrawDisplaySet set; // plots the composite, but names no data file
    CRawScan* plotted[] = {&composite.scan};
    // Plotted scans are what bring in the extended rows. The empty display set of other tests has
    // none.
    set.GetSpectrumDisplay()->SetLastPlottedData(plotted, 1);
    set.GetSpectrumDisplay()->SetScanRange(3, 3);
    set.SetRetentionTimeRange(4.0, 4.0);

    std::string out = dir.File("rows.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(out), &set));
    CRawfile file(Wide(out), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    StatusLog log = ReadStatusLog(*file.GetVirtualMS());
    // With no data file there are no rows for file name, path or instrument, and settings that
    // were not made give no row either. Average Scans still appears because its count defaults to
    // one.
    EXPECT_EQ(log.labels,
              (std::vector<std::wstring>{L"This Rawfile is created by:", L"", L"Extended Information:",
                                         L"---------------------", L"Scan Number :", L"Retention Time :",
                                         L"Average Scans :", L"Filter :", L"", L"StatusLog Information:",
                                         L"----------------------"}));
    // The range starts and ends at 3, so a single number is written instead of "3-3".
    EXPECT_EQ(TextOf(log, L"Scan Number :"), L"# 3" + Blanks(10));
    EXPECT_EQ(TextOf(log, L"Filter :"), L"+ c NSI Full ms2 750.40@cid35.00 [140.00-1515.00]");
    EXPECT_FLOAT_EQ(log.time, 0.0f);

    // A display set in mid-change describes nothing: the status log is empty, the scan is still written.
    set.SetState(1);
    // A second file name leaves the first export in place, which is still open for reading here.
    std::string empty = dir.File("empty-log.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(Wide(empty), &set));
    CRawfile emptyFile(Wide(empty), 0);
    ASSERT_EQ(emptyFile.GetOpenError(), 0);
    // Even the creator row is missing, unlike an export without any display set, which keeps that
    // one row.
    EXPECT_TRUE(ReadStatusLog(*emptyFile.GetVirtualMS()).labels.empty());
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(empty, &message)) << message;
}

} // namespace
