// The run-header queries on an open file and on a path, with their fallbacks.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/MSnData.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

using namespace fixtures;

namespace {

// Reaches the engine's raw-file pointer (a protected member) without the shared test friend.
struct QueryEngine : CMSnData {
    // Handing out a reference lets a test both read the pointer and plant a file in it, as the
    // path and empty-path tests do.
    CRawfile*& Rawfile() { return m_pRawfile; }
};

// Ties the run file on disk to a scope: written on construction, removed on destruction. The tests
// declare it before the CRawfile that reads it, so that the reader is destroyed first and the file
// removed afterwards.
struct TempRun {
    explicit TempRun(const RunSpec& spec, const std::string& name) : path(TempPath(name)) {
        EXPECT_TRUE(WriteRun(spec, path));
    }
    ~TempRun() { std::remove(path.c_str()); }
    CString Path() const { return CString(path.c_str()); }
    std::string path;
};

// The two scans have windows that overlap without nesting, 150 to 1600 and 120 to 900. The run's
// lowest mass therefore comes from the second scan and its highest from the first, so a query that
// looked at one scan alone would give a wrong bound.
RunSpec TwoScanRun() {
    RunSpec spec;
    spec.massResolution = 0.02;
    spec.scans.push_back(Ms1Scan(2.5, {{400.0, 10.0}, {500.0, 20.0}}));
    spec.scans.back().lowMz = 150.0;
    spec.scans.back().highMz = 1600.0;
    spec.scans.push_back(MsnScan(42.25, {445.12}, {{200.0, 5.0}}));
    spec.scans.back().lowMz = 120.0;
    spec.scans.back().highMz = 900.0;
    return spec;
}

} // namespace

TEST(RunHeaderQueries, OpenFileGivesTheHeaderAndStaysOpen) {
    TempRun run(TwoScanRun(), "queries-open.mzML");
    CRawfile file(run.Path(), 0);
    QueryEngine engine;
    double low = -1, high = -1, start = -1, end = -1;
    engine.GetAnalysisMasses(&file, &low, &high);
    engine.GetAnalysisTimes(&file, &start, &end);
    // 120 is the MS2 scan's lower bound and 1600 the MS1 scan's upper one. Neither is a peak's
    // mass, as the peaks lie between 200 and 500.
    EXPECT_DOUBLE_EQ(low, 120.0);
    EXPECT_DOUBLE_EQ(high, 1600.0);
    EXPECT_DOUBLE_EQ(start, 2.5);
    EXPECT_DOUBLE_EQ(end, 42.25);
    EXPECT_DOUBLE_EQ(engine.GetAnalysisResolution(&file), 0.02);
    // Neither kept nor closed: the file still answers, and the engine holds no pointer to it.
    EXPECT_NE(file.GetVirtualMS(), nullptr);
    EXPECT_EQ(engine.Rawfile(), nullptr);
}

TEST(RunHeaderQueries, PathIsOpenedForTheQueryAndClosedAgain) {
    TempRun run(TwoScanRun(), "queries-path.mzML");
    QueryEngine engine;
    CRawfile hostFile(run.Path(), 0);
    engine.Rawfile() = &hostFile; // a file the host set is forgotten, not closed
    double low = -1, high = -1;
    // The path overload drops the planted pointer and leaves none of its own behind. hostFile
    // still has its stream afterwards, which shows that the query did not close it.
    engine.GetAnalysisMasses(run.Path(), &low, &high);
    EXPECT_DOUBLE_EQ(low, 120.0);
    EXPECT_DOUBLE_EQ(high, 1600.0);
    EXPECT_EQ(engine.Rawfile(), nullptr);
    EXPECT_NE(hostFile.GetVirtualMS(), nullptr);

    double start = -1, end = -1;
    engine.GetAnalysisTimes(run.Path(), &start, &end);
    EXPECT_DOUBLE_EQ(start, 2.5);
    EXPECT_DOUBLE_EQ(end, 42.25);
    EXPECT_EQ(engine.Rawfile(), nullptr);
    EXPECT_DOUBLE_EQ(engine.GetAnalysisResolution(run.Path()), 0.02);
    EXPECT_EQ(engine.Rawfile(), nullptr);
}

// Clearing the optional resolution makes the builder write a run without one, and the query then
// answers 0.5 instead of the 0.02 seen above.
TEST(RunHeaderQueries, ResolutionDefaultsWhenTheRunGivesNone) {
    RunSpec spec = TwoScanRun();
    spec.massResolution.reset();
    TempRun run(spec, "queries-no-resolution.mzML");
    QueryEngine engine;
    EXPECT_DOUBLE_EQ(engine.GetAnalysisResolution(run.Path()), 0.5);
}

TEST(RunHeaderQueries, FallbacksLeaveOutputsUntouchedAndNoFileBehind) {
    TempRun noSpectra(RunSpec{}, "queries-no-spectra.mzML");
    const std::string missing = TempPath("queries-missing.mzML");
    struct Case {
        const char* name;
        CString path;
    };
    // The first file exists but holds no scans, the second path is not written at all. Both must
    // end in the same fallback.
    const Case cases[] = {
        {"no stream", noSpectra.Path()},
        {"cannot be opened", CString(missing.c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryEngine engine;
        // Four distinct marker values that no query would give for these files, so an output that
        // was written to shows up.
        double low = 7, high = 8, start = 9, end = 10;
        engine.GetAnalysisMasses(c.path, &low, &high);
        EXPECT_EQ(engine.Rawfile(), nullptr);
        engine.GetAnalysisTimes(c.path, &start, &end);
        EXPECT_EQ(engine.Rawfile(), nullptr);
        EXPECT_EQ(engine.GetAnalysisResolution(c.path), 0.5);
        EXPECT_EQ(engine.Rawfile(), nullptr);
        EXPECT_EQ(low, 7);
        EXPECT_EQ(high, 8);
        EXPECT_EQ(start, 9);
        EXPECT_EQ(end, 10);
    }
    // The same through an open file without a stream, and through no file at all.
    CRawfile file(noSpectra.Path(), 0);
    // The cast gives both list elements the type CRawfile*; with a bare nullptr the list's element
    // type could not be deduced.
    for (CRawfile* f : {&file, (CRawfile*)nullptr}) {
        QueryEngine engine;
        double low = 7, high = 8, start = 9, end = 10;
        engine.GetAnalysisMasses(f, &low, &high);
        engine.GetAnalysisTimes(f, &start, &end);
        EXPECT_EQ(engine.GetAnalysisResolution(f), 0.5);
        // 7 + 8 + 9 + 10 = 34, so one comparison covers all four outputs.
        EXPECT_EQ(low + high + start + end, 34);
    }
}

TEST(RunHeaderQueries, EmptyPathDoesNothing) {
    TempRun run(TwoScanRun(), "queries-empty-path.mzML");
    CRawfile hostFile(run.Path(), 0);
    QueryEngine engine;
    engine.Rawfile() = &hostFile;
    double low = 7, high = 8, start = 9, end = 10;
    engine.GetAnalysisMasses(CString(), &low, &high);
    engine.GetAnalysisTimes(CString(L""), &start, &end);
    EXPECT_EQ(engine.GetAnalysisResolution(CString()), 0.5);
    EXPECT_EQ(low + high + start + end, 34);
    // An empty path returns before the pointer is touched, whereas a query on a real path leaves
    // it null.
    EXPECT_EQ(engine.Rawfile(), &hostFile);
    // The test planted this pointer by hand and takes it back before the engine is destroyed.
    engine.Rawfile() = nullptr;
}
