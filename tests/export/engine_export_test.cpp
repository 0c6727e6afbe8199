// Export of composites that the engine computed from a run, read back through the raw-file library and
// searched again by discovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "plot/display.h"
#include "rawfile/rawfile.h"
#include "tests/export/ExportTestAccess.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;
using A = MSnDataTestAccess;

namespace {

// MS1, then two MS2 scans of 750.40, two MS3 scans of 750.40 then 520.25 and one of 750.40 then 300.10,
// with the run's resolution (the engine's grouping tolerance) at 0.35.
struct SourceRun {
    std::string path = fixtures::TempPath("engine-export-source.mzML");
    std::unique_ptr<CRawfile> file;
    SourceRun() {
        fixtures::RunSpec run;
        // Unlike the fallback of 0.5, so that a tolerance of 0.35 later on can have come from the
        // run alone.
        run.massResolution = 0.35;
        run.scans.push_back(fixtures::Ms1Scan(12.0, {{750.40, 1000.0}, {900.0, 200.0}}));
        run.scans.push_back(fixtures::MsnScan(12.5, {750.40}, {{520.25, 800.0}, {600.0, 90.0}}));
        run.scans.push_back(fixtures::MsnScan(13.0, {750.40, 520.25}, {{140.5, 10.0}, {300.0, 55.0}}));
        run.scans.push_back(fixtures::MsnScan(13.5, {750.40, 520.25}, {{141.0, 12.0}, {301.0, 50.0}}));
        run.scans.push_back(fixtures::MsnScan(14.0, {750.40}, {{520.25, 700.0}, {610.0, 80.0}}));
        // A second MS3 branch under the same first precursor, so that asking for the composite of
        // 750.40,520.25 really has to choose between chains.
        run.scans.push_back(fixtures::MsnScan(14.5, {750.40, 300.10}, {{150.0, 20.0}, {250.0, 40.0}}));
        // A constructor cannot use the ASSERT macros, which return a value-less result from the
        // function; a failure here is recorded and the test goes on.
        EXPECT_TRUE(fixtures::WriteRun(run, path));
        file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
        EXPECT_EQ(file->GetOpenError(), 0);
    }
    ~SourceRun() {
        // Closed before the file is removed, because some platforms refuse to delete a file that
        // is open. Left to the member's own destructor, the closing would come after this body.
        file.reset();
        fs::remove(path);
    }
};

// The processing filter text that begins with prefix.
CString FilterStartingWith(CMSnData& data, const wchar_t* prefix) {
    CStringArray* pFilters = data.GetProcessingFilters();
    // The engine returns null when it has no filters, which ends in an empty string just as a
    // prefix that matches nothing does.
    if (pFilters != nullptr)
        for (int i = 0; i < pFilters->GetSize(); ++i)
            if (pFilters->GetAt(i).Find(prefix) == 0)
                return pFilters->GetAt(i);
    return CString();
}

// Computes the spectrum of a stored processing filter text, as a host does.
std::unique_ptr<CRawScan> Rebuild(CMSnData& data, CRawfile* pFile, CString label, int& nScans, int& nFirst,
                                  int& nLast, double& dFirst, double& dLast) {
    // The label is a copy, so the engine is given the address of a string that belongs to this
    // call and the caller's text stays as it was. The returned scan belongs to the caller, and the
    // references receive the scan count, the scan range and the time range.
    return std::unique_ptr<CRawScan>(data.UseMSnFilter(pFile, &label, nScans, nFirst, nLast, dFirst, dLast));
}

// A host with its application object and main window, under which the engine builds its hidden trees.
struct EngineExport : ::testing::Test {
    CWinApp app;
    CFrameWnd frame;
    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        app.m_pMainWnd = &frame;
    }
    // The pointer is cleared first because members are destroyed in reverse order: the frame goes
    // before the application, which would otherwise still point to it.
    void TearDown() override { app.m_pMainWnd = nullptr; }
};

struct ExportedFile {
    std::string path;
    // A file left by an earlier run is removed at once, so that a file found later was written by
    // this test.
    explicit ExportedFile(const std::string& name) : path(fixtures::TempPath(name)) { fs::remove(path); }
    ~ExportedFile() { fs::remove(path); }
};

TEST_F(EngineExport, AnMS3CompositeReadsBackWithItsChainPeaksAndToleranceAndIsFoundByDiscovery) {
    SourceRun source;
    CMSnData data;
    data.RetrieveMSnInfo(source.file.get());
    CString label = FilterStartingWith(data, L"Composite spectrum MS3 750.40,520.25");
    ASSERT_FALSE(label.IsEmpty());
    int nScans = 0, nFirst = 0, nLast = 0;
    double dFirst = 0.0, dLast = 0.0;
    std::unique_ptr<CRawScan> composite =
        Rebuild(data, source.file.get(), label, nScans, nFirst, nLast, dFirst, dLast);
    ASSERT_NE(composite, nullptr);
    ASSERT_GT(composite->GetNumPeaks(), 0);
    // Computing the composite also leaves its filter text in the engine. The chain in that text
    // should come back as the two reactions of the exported scan.
    EXPECT_GE(A::CompositeFilter(data).Find(L"CMP ms3 750.40 520.25 ["), 0)
        << A::CompositeFilter(data).ToUtf8();

    // Sets up the display as a host does after plotting the composite: source file, plotted scan,
    // scan range, number of scans and times. The composite is declared earlier and so outlives the
    // display that is given its pointer.
    CrawDisplaySet plot;
    plot.SetDataFile(source.file.get());
    plot.GetSpectrumDisplay()->SetDataFile(source.file.get());
    CRawScan* plotted[] = {composite.get()};
    plot.GetSpectrumDisplay()->SetLastPlottedData(plotted, 1);
    plot.GetSpectrumDisplay()->SetScanRange(nFirst, nLast);
    plot.SetAveragedScans(0, nScans);
    plot.SetRetentionTimeRange(dFirst, dLast);

    ExportedFile out("engine-export-ms3.mzML");
    // The call names a target and a display but no spectrum: the engine exports the composite it
    // computed last, so Rebuild has to come first.
    ASSERT_TRUE(data.ExportCompositeSpectrum(CString(out.path.c_str()), &plot));
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(out.path, &message)) << message;

    CRawfile file(CString(out.path.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CVirtualMS* pStream = file.GetVirtualMS();
    const runheader& header = pStream->GetRunHeader().RunHeader();
    // Equal first and last numbers mean that the file holds a single scan.
    EXPECT_EQ(header.nFirstScan, header.nLastScan);
    // The tolerance is a float, and 0.35f widened to double is about 0.34999999, not 0.35. The
    // header is therefore compared with the widened value and not with the literal.
    EXPECT_DOUBLE_EQ(header.dMassResolution, (double)A::Tolerance(data));
    EXPECT_FLOAT_EQ(A::Tolerance(data), 0.35f);
    ScanIndexEntry entry = pStream->GetScanIndex(header.nFirstScan);
    // The composite covers a span of time but is written as one scan, placed in the middle: a
    // range from 12.5 to 14.0 would give 13.25.
    EXPECT_DOUBLE_EQ(entry.dStartTime, (dFirst + dLast) * 0.5);
    CScanEvent event = pStream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 3);
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 750.40);
    EXPECT_DOUBLE_EQ(event.Reaction(1).GetPrecursorMass(), 520.25);
    std::unique_ptr<CRawScan> scan(pStream->GetScan(header.nFirstScan));
    ASSERT_NE(scan, nullptr);
    // Must stop the test on a mismatch, since the loop below indexes both peak arrays with one
    // count.
    ASSERT_EQ(scan->GetNumPeaks(), composite->GetNumPeaks());
    for (int i = 0; i < scan->GetNumPeaks(); ++i) {
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so masses and
        // intensities have to be stored in full double precision.
        EXPECT_DOUBLE_EQ(scan->GetPeaks()[i].dMass, composite->GetPeaks()[i].dMass);
        EXPECT_DOUBLE_EQ(scan->GetPeaks()[i].dIntensity, composite->GetPeaks()[i].dIntensity);
    }

    // A fresh engine treats the export as an ordinary run. It must find one MS3 experiment with
    // one scan, which shows that the written precursors serve discovery as well as reading.
    CMSnData again;
    again.RetrieveMSnInfo(&file);
    CMSnExperiment* pExperiments = A::Experiments(again);
    ASSERT_NE(pExperiments, nullptr);
    ASSERT_EQ(pExperiments->GetSize(), 1);
    EXPECT_EQ(pExperiments->GetAt(0)->nMSOrder, 3);
    EXPECT_NEAR(pExperiments->GetAt(0)->dPrecursorMass[0], 750.40, 1e-9);
    EXPECT_NEAR(pExperiments->GetAt(0)->dPrecursorMass[1], 520.25, 1e-9);
    EXPECT_EQ(pExperiments->GetAt(0)->Spectra.GetSize(), 1);
}

TEST_F(EngineExport, ATotalCompositeReadsBackAsMS2WithOneReaction) {
    SourceRun source;
    CMSnData data;
    data.RetrieveMSnInfo(source.file.get());
    // The prefix names no mass. The run has one first precursor, so the first match is the total
    // composite for 750.40.
    CString label = FilterStartingWith(data, L"Total composite spectrum for ");
    ASSERT_FALSE(label.IsEmpty());
    int nScans = 0, nFirst = 0, nLast = 0;
    double dFirst = 0.0, dLast = 0.0;
    std::unique_ptr<CRawScan> total =
        Rebuild(data, source.file.get(), label, nScans, nFirst, nLast, dFirst, dLast);
    ASSERT_NE(total, nullptr);
    // A total composite combines the stages below one precursor, so its text has order 2 and a
    // single mass even though MS3 scans contributed.
    EXPECT_GE(A::CompositeFilter(data).Find(L"TCMP ms2 750.40 ["), 0) << A::CompositeFilter(data).ToUtf8();

    CrawDisplaySet plot;
    // The display is given the retention times and nothing else, so the export has to manage
    // without a plotted scan or a scan range.
    plot.SetRetentionTimeRange(dFirst, dLast);
    ExportedFile out("engine-export-total.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(CString(out.path.c_str()), &plot));
    CRawfile file(CString(out.path.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CVirtualMS* pStream = file.GetVirtualMS();
    ScanIndexEntry entry = pStream->GetScanIndex(pStream->GetRunHeader().RunHeader().nFirstScan);
    CScanEvent event = pStream->GetScanEvent(entry);
    EXPECT_EQ(event.MSOrder(), 2);
    ASSERT_EQ(event.NumReactions(), 1);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 750.40);
}

TEST_F(EngineExport, AfterASingleOrAverageSpectrumThereIsNothingToExport) {
    SourceRun source;
    CMSnData data;
    data.RetrieveMSnInfo(source.file.get());
    CString composite = FilterStartingWith(data, L"Composite spectrum MS3");
    CString average = FilterStartingWith(data, L"Average spectrum MS2 750.40");
    ASSERT_FALSE(composite.IsEmpty());
    ASSERT_FALSE(average.IsEmpty());
    int nScans = 0, nFirst = 0, nLast = 0;
    double dFirst = 0.0, dLast = 0.0;
    ExportedFile out("engine-export-none.mzML");
    CrawDisplaySet plot;

    // The composite comes first so that there is something to export; only then does the refusal
    // after the average show that the average discarded it.
    std::unique_ptr<CRawScan> first =
        Rebuild(data, source.file.get(), composite, nScans, nFirst, nLast, dFirst, dLast);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<CRawScan> averaged =
        Rebuild(data, source.file.get(), average, nScans, nFirst, nLast, dFirst, dLast);
    ASSERT_NE(averaged, nullptr);
    EXPECT_FALSE(data.ExportCompositeSpectrum(CString(out.path.c_str()), &plot));
    // A refused export must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(out.path));

    // The average has cleared the exportable composite, so it is computed again before the same
    // check is made for a single spectrum.
    first = Rebuild(data, source.file.get(), composite, nScans, nFirst, nLast, dFirst, dLast);
    MSnParameters parameters{};
    std::unique_ptr<CRawScan> single(data.SingleSpectrum(source.file.get(), 3, &parameters));
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(data.ExportCompositeSpectrum(CString(out.path.c_str())));
    EXPECT_FALSE(fs::exists(out.path));
}

} // namespace

// The export leaves its code in the composite's entry; a second export of the same composite still
// writes what the first did, centroid data too whose filters carry the instrument's profile mark.
TEST_F(EngineExport, ExportingTheSameCompositeTwiceWritesTheSameFile) {
    const std::string path = fixtures::TempPath("engine-export-twice-source.mzML");
    fixtures::RunSpec run;
    run.massResolution = 0.35;
    run.scans.push_back(fixtures::Ms1Scan(12.0, {{750.40, 1000.0}}));
    run.scans.push_back(fixtures::MsnScan(12.5, {750.40}, {{520.25, 800.0}, {600.0, 90.0}}));
    run.scans.push_back(fixtures::MsnScan(13.0, {750.40, 520.25}, {{140.5, 10.0}, {300.0, 55.0}}));
    // Index 0 is the MS1 scan, so 1 and 2 are the MS2 and MS3 scans that go into the composite.
    // Their peaks stay centroid data while the text says "p", so the two sources disagree about
    // the kind of data.
    run.scans[1].filter = "ITMS + p ESI Full ms2 750.40@cid35.00 [80.00-2000.00]";
    run.scans[2].filter = "ITMS + p ESI Full ms3 750.40@cid35.00 520.25@cid35.00 [80.00-2000.00]";
    ASSERT_TRUE(fixtures::WriteRun(run, path));
    CRawfile source(CString(path.c_str()), 0);
    ASSERT_EQ(source.GetOpenError(), 0);
    CMSnData data;
    data.RetrieveMSnInfo(&source);
    int nScans = 0, nFirst = 0, nLast = 0;
    double dFirst = 0.0, dLast = 0.0;
    std::unique_ptr<CRawScan> composite =
        Rebuild(data, &source, FilterStartingWith(data, L"Composite spectrum MS3"), nScans, nFirst, nLast,
                dFirst, dLast);
    ASSERT_NE(composite, nullptr);
    // The scan's own flag must win over the filter text; without this the centroid check below
    // would test nothing.
    ASSERT_FALSE(composite->IsProfile());
    ExportedFile first("engine-export-twice-1.mzML"), second("engine-export-twice-2.mzML");
    ASSERT_TRUE(data.ExportCompositeSpectrum(CString(first.path.c_str())));
    ASSERT_TRUE(data.ExportCompositeSpectrum(CString(second.path.c_str())));
    const std::string text = msnavtest::ReadWholeFile(first.path);
    // Checked on the first file separately, because two files that were both marked as profile
    // would still be equal to each other.
    EXPECT_NE(text.find("name=\"centroid spectrum\""), std::string::npos);
    // The whole text is compared, so anything the first export left in the engine that reaches the
    // second file shows up, wherever it lands.
    EXPECT_EQ(msnavtest::ReadWholeFile(second.path), text);
    fs::remove(path);
}
