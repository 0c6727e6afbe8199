// Discovery on runs written by the run builder: the walk, its windows, the grouping, and the file it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

using fixtures::Ms1Scan;
using fixtures::MsnScan;
using fixtures::ScanSpec;
using Lines = std::vector<std::string>;

namespace {

// Opens the engine's protected state to these tests.
struct Engine : CMSnData {
    using CMSnData::m_dEndTime;
    using CMSnData::m_dStartTime;
    using CMSnData::m_fMassTolerance;
    using CMSnData::m_nTreeMode;
    using CMSnData::m_pExperiments;
    using CMSnData::m_pRawfile;
    using CMSnData::m_ProcessingFilters;
    using CMSnData::m_strRawfileName;

    // Every experiment as "MS<n> <chain>: <scan numbers>".
    Lines Experiments() const {
        Lines lines;
        // An engine that was never given analysis settings has no list. It reads as no
        // experiments, so a test can compare the result without looking at the pointer first.
        if (m_pExperiments == nullptr)
            return lines;
        for (int e = 0; e < m_pExperiments->GetSize(); ++e) {
            const MSnExperimentInfo* x = m_pExperiments->GetAt(e);
            std::string line = "MS" + std::to_string(x->nMSOrder);
            // The order can be higher than the masses kept: order 14 would ask for thirteen, one
            // past the end of the array. The smaller of the two bounds the loop, so order 3 prints
            // two masses and order 14 prints twelve.
            for (int j = 0; j < std::min(x->nMSOrder - 1, kMaxPrecursors); ++j) {
                char mass[32];
                // Two decimals suit expectations such as "445.12,300.10", but masses that differ
                // by a few thousandths can print alike. A test that depends on finer differences
                // has to look at scan numbers or at the masses themselves.
                std::snprintf(mass, sizeof mass, "%s%.2f", j == 0 ? " " : ",", x->dPrecursorMass[j]);
                line += mass;
            }
            line += ":";
            // Scans are printed in the order the experiment holds them, without sorting. The tests
            // with a reordered stream rely on this: "1 4 2 6" and "1 2 4 6" are different results.
            for (int s = 0; s < x->Spectra.GetSize(); ++s)
                line += " " + std::to_string(x->Spectra.GetAt(s)->nScanNumber);
            lines.push_back(line);
        }
        return lines;
    }
    // Hands over a path and not an open file, so that Search has to open the run itself and close
    // it again. A start and end of 0.0 leave the window unset, and the walk then settles it to the
    // run's own times.
    void Analyse(const std::string& path, float tolerance, double start = 0.0, double end = 0.0) {
        SetAnalysisInfo(CString(path.c_str()), tolerance, 0, start, end);
    }
};

// Shared by the scans of these tests. Their expectations concern orders, precursor masses, times
// and scan numbers, so the peaks just have to be there.
const std::vector<fixtures::Peak> kPeaks{{150.0, 100.0}, {250.0, 40.0}};

// The chain holds one mass for each stage after the first: {500.0} gives an MS2 scan and {500.0,
// 300.0} an MS3 scan.
ScanSpec Msn(double time, std::vector<double> chain) {
    return MsnScan(time, std::move(chain), kPeaks);
}

// Writes a run of the given scans (numbered from 1) and returns its path.
std::string WriteTestRun(const std::string& name, std::vector<ScanSpec> scans,
                         std::optional<double> resolution = {}) {
    fixtures::RunSpec run;
    run.scans = std::move(scans);
    // Left empty, the run reports no resolution, which is the case where RetrieveMSnInfo falls
    // back to a tolerance of 0.5.
    run.massResolution = resolution;
    // The name becomes the file's name, so runs that exist at the same time need different names.
    // The caller removes the file.
    const std::string path = fixtures::TempPath(name + ".mzML");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(fixtures::WriteRun(run, path));
    return path;
}

} // namespace

TEST(Search, TheTimeWindowIsSettledAgainstTheRunAndItsBoundsAreInclusive) {
    const std::string path =
        WriteTestRun("times", {Ms1Scan(1.0, kPeaks), Msn(5.0, {500.0}), Msn(30.0, {500.0}),
                               Ms1Scan(45.0, kPeaks), Msn(60.0, {500.0})});
    struct Case {
        double start, end;
        double settledStart, settledEnd;
        Lines experiments;
    };
    // The run lasts from 1.0 to 60.0. An end of 100.0 is cut to 60.0, a start of 0.5 is raised to
    // 1.0, and an end of 0.0 becomes the run's end. Scans at exactly 5.0 and 30.0 count as inside.
    // The last window misses 30.0 and 60.0 by a thousandth each, and the scan at 45.0 that lies
    // within it is MS1, which forms no experiment.
    const Case cases[] = {
        {0.0, 0.0, 1.0, 60.0, {"MS2 500.00: 2 3 5"}}, {5.0, 100.0, 5.0, 60.0, {"MS2 500.00: 2 3 5"}},
        {5.0, 30.0, 5.0, 30.0, {"MS2 500.00: 2 3"}},  {0.5, 0.0, 1.0, 60.0, {"MS2 500.00: 2 3 5"}},
        {30.001, 59.999, 30.001, 59.999, {}},
    };
    for (const Case& c : cases) {
        // A new engine for each case, because Search writes the settled times back into the
        // members that held the requested ones; a second case would otherwise start from the
        // results of the first.
        Engine engine;
        engine.Analyse(path, 0.5f, c.start, c.end);
        EXPECT_TRUE(engine.Search());
        EXPECT_DOUBLE_EQ(engine.m_dStartTime, c.settledStart) << c.start;
        EXPECT_DOUBLE_EQ(engine.m_dEndTime, c.settledEnd) << c.end;
        EXPECT_EQ(engine.Experiments(), c.experiments) << c.start << " to " << c.end;
        EXPECT_EQ(engine.m_pRawfile, nullptr) << "a file the walk opened is closed again";
    }
    std::remove(path.c_str());
}

TEST(Search, TheMassWindowTestsTheFirstPrecursorOnlyWhenBothBoundsAreSet) {
    const std::string path =
        WriteTestRun("masses", {Msn(1.0, {300.0}), Msn(1.1, {400.0}), Msn(1.2, {800.0}), Msn(1.3, {800.01}),
                                Msn(1.4, {500.0, 900.0}), Msn(1.5, {399.99})});
    struct Case {
        double low, high;
        std::vector<int> scans;
    };
    // With one bound at zero the window is off and all six scans are found. From 400.0 to 800.0,
    // both bounds are inside while 399.99 and 800.01 are out. Scan 5 has the chain 500.0, 900.0:
    // it passes this window on its first mass, and its second mass does not bring it into the
    // window from 900.0 to 1000.0.
    const Case cases[] = {
        {0.0, 800.0, {1, 2, 3, 4, 5, 6}},
        {400.0, 0.0, {1, 2, 3, 4, 5, 6}},
        {400.0, 800.0, {2, 3, 5}},
        {800.0, 800.0, {3}},
        {900.0, 1000.0, {}},
    };
    for (const Case& c : cases) {
        Engine engine;
        // The mass window is set before the analysis settings and has to outlast them, since
        // SetAnalysisInfo takes a time range but no masses.
        engine.SetMassWindow(c.low, c.high);
        // So small a tolerance keeps 399.99 apart from 400.0 and 800.0 apart from 800.01, so that
        // the window is tested without neighbouring masses being grouped together.
        engine.Analyse(path, 0.001f);
        ASSERT_TRUE(engine.Search());
        std::vector<int> scans;
        for (int e = 0; e < engine.m_pExperiments->GetSize(); ++e)
            for (int s = 0; s < engine.m_pExperiments->GetAt(e)->Spectra.GetSize(); ++s)
                scans.push_back(engine.m_pExperiments->GetAt(e)->Spectra.GetAt(s)->nScanNumber);
        // The scans were collected experiment by experiment, so their numbers need not ascend.
        // Sorting makes the comparison independent of the grouping.
        std::sort(scans.begin(), scans.end());
        EXPECT_EQ(scans, c.scans) << c.low << " to " << c.high;
    }
    std::remove(path.c_str());
}

// An experiment keeps the masses of the scan that founded it; scans that join later do not move
// them. The order of arrival therefore decides the groups.
TEST(Search, ScansJoinTheFirstExperimentWithinToleranceOfItsFirstScan) {
    struct Case {
        const char* name;
        std::vector<ScanSpec> scans;
        Lines experiments;
    };
    // In "drift", 500.8 is 0.4 from scan 2 but 0.8 from the founding 500.0, so it starts a new
    // experiment. In "chains", scan 4 is off by 0.2 and 0.3 and joins scan 1, scan 2 fails on its
    // second mass, and scan 3 stays apart by its order. In "overlap", 500.4 fits both 500.0 and
    // 500.8 and goes to the earlier one, and 499.5 joins at a distance of exactly 0.5.
    const Case cases[] = {
        {"drift",
         {Msn(1.0, {500.0}), Msn(1.1, {500.4}), Msn(1.2, {500.8})},
         {"MS2 500.00: 1 2", "MS2 500.80: 3"}},
        {"chains",
         {Msn(1.0, {500.0, 300.0}), Msn(1.1, {500.0, 350.0}), Msn(1.2, {500.0}), Msn(1.3, {500.2, 300.3})},
         {"MS3 500.00,300.00: 1 4", "MS3 500.00,350.00: 2", "MS2 500.00: 3"}},
        {"overlap",
         {Ms1Scan(0.9, kPeaks), Msn(1.0, {500.0}), Msn(1.1, {500.8}), Msn(1.2, {500.4}), Msn(1.3, {500.9}),
          Msn(1.4, {499.5})},
         {"MS2 500.00: 2 4 6", "MS2 500.80: 3 5"}},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTestRun(c.name, c.scans);
        Engine engine;
        engine.Analyse(path, 0.5f);
        ASSERT_TRUE(engine.Search());
        EXPECT_EQ(engine.Experiments(), c.experiments) << c.name;
        std::remove(path.c_str());
    }
}

TEST(Search, ASecondWalkOverTheSameListChangesNothing) {
    const std::string path = WriteTestRun(
        "twice", {Ms1Scan(0.5, kPeaks), Msn(1.0, {500.0}), Msn(1.1, {500.0, 300.0}), Msn(1.2, {500.1})});
    Engine engine;
    engine.Analyse(path, 0.5f);
    ASSERT_TRUE(engine.Search());
    // Kept as text, because the second walk works on the same list and a pointer to it would show
    // the later state.
    const Lines first = engine.Experiments();
    EXPECT_EQ(first, (Lines{"MS2 500.00: 2 4", "MS3 500.00,300.00: 3"}));
    ASSERT_TRUE(engine.Search()); // every scan is refused as a duplicate (and freed: see the sanitizer build)
    EXPECT_EQ(engine.Experiments(), first);
    std::remove(path.c_str());
}

TEST(Search, WithoutAFileOrAListItCannotStartAndClosesWhatItOpened) {
    const std::string path = WriteTestRun("start", {Msn(1.0, {500.0})});
    {
        Engine never; // no SetAnalysisInfo: no experiment list
        EXPECT_FALSE(never.Search());
        // With a name but still no list, the walk gets as far as opening the file before it finds
        // that it has nowhere to put the scans.
        never.m_strRawfileName = CString(path.c_str());
        EXPECT_FALSE(never.Search());
        EXPECT_EQ(never.m_pRawfile, nullptr) << "opened for the walk, closed on the early way out";
    }
    {
        Engine noFile;
        // The cast selects the overload that takes a file and not a path. The engine then has an
        // experiment list, but neither a file nor a name to open one by.
        noFile.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
        EXPECT_FALSE(noFile.Search());
    }
    {
        Engine missing;
        missing.Analyse(fixtures::TempPath("no-such-run.mzML"), 0.5f);
        EXPECT_FALSE(missing.Search());
        EXPECT_EQ(missing.m_pRawfile, nullptr);
        // The list came from SetAnalysisInfo, before the file was tried, so a failed opening
        // leaves it empty and not null.
        EXPECT_EQ(missing.m_pExperiments->GetSize(), 0);
    }
    {
        // Declared before the engines that borrow it, so that it is destroyed after them.
        CRawfile file(CString(path.c_str()), 0);
        ASSERT_EQ(file.GetOpenError(), 0);
        Engine hosted;
        hosted.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
        EXPECT_TRUE(hosted.Search());
        EXPECT_EQ(hosted.m_pRawfile, &file) << "a file the host gave stays open";
        EXPECT_NE(file.GetVirtualMS(), nullptr);
        EXPECT_EQ(hosted.Experiments(), (Lines{"MS2 500.00: 1"}));

        Engine unlisted;
        // Sets the member directly to get a file without a list. The early way out must leave this
        // pointer alone, whereas it closes a file that the engine opened by name.
        unlisted.m_pRawfile = &file;
        EXPECT_FALSE(unlisted.Search());
        EXPECT_EQ(unlisted.m_pRawfile, &file);
    }
    std::remove(path.c_str());
}

// An event holds twelve precursor masses at most: further stages are not kept, and experiments are
// matched on the twelve they hold.
TEST(Search, StagesBeyondTheTwelfthAreNotKept) {
    std::vector<double> chain;
    // Thirteen masses, from 1300.0 down to 100.0 in steps of 100.
    for (int i = 0; i < 13; ++i)
        chain.push_back(1300.0 - 100.0 * i);
    std::vector<double> other = chain;
    // The two chains differ in the thirteenth mass alone, 100.0 against 55.0. That is far beyond
    // the tolerance, so a single experiment at the end proves that this mass was not compared.
    other.back() = 55.0;
    const std::string path = WriteTestRun("deep", {Msn(1.0, chain), Msn(1.1, other)});
    Engine engine;
    engine.Analyse(path, 0.5f);
    ASSERT_TRUE(engine.Search());
    ASSERT_EQ(engine.m_pExperiments->GetSize(), 1);
    const MSnExperimentInfo* x = engine.m_pExperiments->GetAt(0);
    // The order still counts all the stages although the masses stop at twelve; the last one kept,
    // at index 11, is 1300 - 11 * 100 = 200.
    EXPECT_EQ(x->nMSOrder, 14);
    EXPECT_EQ(x->dPrecursorMass[11], 200.0);
    EXPECT_EQ(x->Spectra.GetSize(), 2);
    std::remove(path.c_str());
}

// An MSn scan that reports no precursor has no first precursor mass, so it lies outside every mass
// window; without a window the reader has left it out of the run already (its chain cannot be told).
TEST(Search, AnMSnScanWithoutPrecursorsIsOutsideEveryMassWindow) {
    ScanSpec bare = Msn(1.0, {});
    // An empty chain cannot tell the order, so it is set by hand. The filter text is emptied as
    // well, so that it offers no precursor mass either.
    bare.msOrder = 2;
    bare.filter = "";
    const std::string path = WriteTestRun("bare", {bare, Msn(1.1, {500.0})});
    Engine windowed;
    windowed.SetMassWindow(400.0, 800.0);
    windowed.Analyse(path, 0.5f);
    ASSERT_TRUE(windowed.Search());
    EXPECT_EQ(windowed.Experiments(), (Lines{"MS2 500.00: 2"}));

    Engine open;
    open.Analyse(path, 0.5f);
    ASSERT_TRUE(open.Search());
    EXPECT_EQ(open.Experiments(), (Lines{"MS2 500.00: 2"}));
    std::remove(path.c_str());
}
namespace {

// A stream in front of a run that answers "the next scan" from a table: a stream that orders its scans
// otherwise than by number, or one that would name scans again for ever.
class OrderedStream : public CVirtualMS {
public:
    // The base is copied from the run's own stream, so everything except the order of the scans is
    // answered as before. The counter is held by reference and must live as long as the stream is
    // asked.
    OrderedStream(const CVirtualMS& over, std::map<int, int> next, int& asked)
        : CVirtualMS(over, 0), m_next(std::move(next)), m_asked(asked) {}
    int GetNextScanIndex(int scan, const CFilter*) const override {
        // Counting works in a const method because the member is a reference: the caller's integer
        // changes, not the object.
        ++m_asked;
        const auto found = m_next.find(scan);
        // A scan missing from the table ends the walk, as the last scan of a run does.
        return found == m_next.end() ? -1 : found->second;
    }

private:
    std::map<int, int> m_next;
    int& m_asked;
};

} // namespace

// The walk goes where the stream leads and stops only at -1 or beyond the last scan; a scan named a
// second time is refused, and a stream that would cycle for ever is stopped.
TEST(Search, TheWalkFollowsTheStreamInAnyOrder) {
    const std::string path =
        WriteTestRun("stream-order", {Msn(1.0, {500.0}), Msn(1.1, {500.0}), Msn(1.2, {500.0}),
                                      Msn(1.3, {500.0}), Msn(1.4, {600.0}), Msn(1.5, {500.0})});
    struct Case {
        const char* what;
        std::map<int, int> next;
        Lines experiments;
        int mostAsked;
    };
    // The walk takes scan 1 without asking and then asks once after each scan, which gives 6, 4
    // and 3 for the tables that end. In "a scan named again" the map keeps the first entry for key
    // 1, so the table leads from 1 to 5 and back for ever. Neither that table nor "a cycle" ever
    // yields -1, so the engine's own limit has to stop the walk, within 13 questions for six
    // scans.
    const Case cases[] = {
        {"ascending",
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}},
         {"MS2 500.00: 1 2 3 4 6", "MS2 600.00: 5"},
         6},
        {"another order", {{1, 4}, {4, 2}, {2, 6}, {6, -1}}, {"MS2 500.00: 1 4 2 6"}, 4},
        {"beyond the last ends it", {{1, 3}, {3, 5}, {5, 7}}, {"MS2 500.00: 1 3", "MS2 600.00: 5"}, 3},
        {"a scan named again", {{1, 5}, {5, 1}, {1, 5}}, {"MS2 500.00: 1", "MS2 600.00: 5"}, 13},
        {"a cycle", {{1, 3}, {3, 2}, {2, 3}}, {"MS2 500.00: 1 3 2"}, 13},
    };
    for (const Case& c : cases) {
        CRawfile file(CString(path.c_str()), 0);
        ASSERT_EQ(file.GetOpenError(), 0);
        int asked = 0;
        // The new stream is built, and the old one copied, before SetVirtualMS is called, so the
        // copy is made while the file still has its original stream.
        file.SetVirtualMS(std::make_unique<OrderedStream>(*file.GetVirtualMS(), c.next, asked));
        Engine engine;
        engine.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
        ASSERT_TRUE(engine.Search()) << c.what;
        EXPECT_EQ(engine.Experiments(), c.experiments) << c.what;
        EXPECT_LE(asked, c.mostAsked) << c.what;
        engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    }
    std::remove(path.c_str());
}

TEST(RetrieveMSnInfo, AnalysesTheWholeRunWithItsResolutionAndCollectsTheFilters) {
    const std::string path = WriteTestRun(
        "retrieve",
        {Ms1Scan(0.5, kPeaks), Msn(1.0, {445.12}), Msn(1.5, {445.12, 300.10}), Msn(2.0, {445.12}),
         Msn(2.5, {445.12, 250.05}), Msn(3.0, {445.12, 300.10}), Msn(3.5, {445.12}), Msn(4.0, {700.0})},
        0.25);
    // The filters are collected from a tree, and without a main window that tree stays empty. The
    // window and the application must therefore exist before RetrieveMSnInfo runs.
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CWinApp app;
    app.m_pMainWnd = &frame;
    CRawfile file(CString(path.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    Engine engine;
    engine.SetTimeWindow(2.0, 3.0);
    engine.SetMassWindow(400.0, 500.0);
    // Tolerance, mode and times are deliberately unlike what the run calls for. RetrieveMSnInfo
    // must replace them with 0.25, 0 and the run's 0.5 to 4.0; the mass window stays and drops
    // scan 8 at 700.0.
    engine.SetAnalysisInfo(&file, 1.0f, 1, 2.0, 3.0);
    engine.RetrieveMSnInfo(&file);
    EXPECT_FLOAT_EQ(engine.m_fMassTolerance, 0.25f);
    EXPECT_DOUBLE_EQ(engine.m_pExperiments->GetTolerance(), 0.25);
    EXPECT_EQ(engine.m_nTreeMode, 0);
    EXPECT_DOUBLE_EQ(engine.m_dStartTime, 0.5);
    EXPECT_DOUBLE_EQ(engine.m_dEndTime, 4.0);
    EXPECT_EQ(engine.m_pRawfile, &file);
    EXPECT_EQ(engine.Experiments(),
              (Lines{"MS2 445.12: 2 4 7", "MS3 445.12,300.10: 3 6", "MS3 445.12,250.05: 5"}))
        << "the mass window set before still applies";
    CStringArray filters;
    engine.GetProcessingFilters(&filters);
    Lines texts;
    for (int i = 0; i < filters.GetSize(); ++i)
        texts.push_back(filters.GetAt(i).ToUtf8());
    // The order of the texts is checked too. The chain 445.12,250.05 has a composite but no
    // average, because a single scan was found for it; the averages name the first and last scan
    // they cover.
    EXPECT_EQ(texts, (Lines{"Composite spectrum MS3 445.12,250.05", "Composite spectrum MS3 445.12,300.10",
                            "Average spectrum MS3 445.12,300.10 (3-6)", "Average spectrum MS2 445.12 (2-7)",
                            "Total composite spectrum for 445.12"}));
    std::remove(path.c_str());
}

TEST(RetrieveMSnInfo, WithoutResolutionTheToleranceIsHalfAUnitAndNoFileIsHarmless) {
    // The masses are 0.48 apart, just within the fallback of 0.5, so one experiment holds both
    // scans.
    const std::string path = WriteTestRun("plain", {Msn(1.0, {445.12}), Msn(2.0, {445.6})});
    CRawfile file(CString(path.c_str()), 0);
    Engine engine;
    engine.RetrieveMSnInfo(&file);
    EXPECT_FLOAT_EQ(engine.m_fMassTolerance, 0.5f);
    EXPECT_EQ(engine.Experiments(), (Lines{"MS2 445.12: 1 2"}));
    EXPECT_EQ(engine.GetProcessingFilters(), nullptr) << "no main window: the hidden tree has no items";

    Engine none;
    // Even without a file the call leaves an empty list behind, so code that runs afterwards finds
    // a list and not a null pointer.
    none.RetrieveMSnInfo(nullptr);
    EXPECT_FLOAT_EQ(none.m_fMassTolerance, 0.5f);
    ASSERT_NE(none.m_pExperiments, nullptr);
    EXPECT_EQ(none.m_pExperiments->GetSize(), 0);
    std::remove(path.c_str());
}
