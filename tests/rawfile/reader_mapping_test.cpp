// How a run maps onto the raw-file records: chains in every recorded form, scan numbers, times, filter
// texts, run header, index entries, peaks and the status log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "reader_test_support.h"

using namespace fixtures;
using readertest::Chain;
using readertest::FilterOf;
using readertest::OpenedRun;
using readertest::Peaks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// MS1, MS2 at 445.12, MS3 445.12/300.10, MS4 445.12/300.10/200.05: the MS3 and MS4 recorded in `form`.
RunSpec ChainRun(ChainForm form, bool filter) {
    // Scan numbers follow the push order, so these become scans 1 to 4. `form` reaches just the
    // last two: the MS2 has a single stage, so it keeps the default form and serves as a parent
    // for the MS3 when chains are recorded by reference.
    RunSpec run;
    run.scans.push_back(Ms1Scan(1.0, Peaks(300, 10)));
    run.scans.push_back(MsnScan(1.1, {445.12}, Peaks(150, 5)));
    run.scans.push_back(MsnScan(1.2, {445.12, 300.1}, Peaks(100, 5), form));
    run.scans.push_back(MsnScan(1.3, {445.12, 300.1, 200.05}, Peaks(90, 5), form));
    // Clearing the filter on each scan, the MS1 and MS2 included, leaves the precursor elements as
    // the sole source of a chain. Without that, a reader that took the stages from the filter
    // would pass the element cases too.
    for (ScanSpec& s : run.scans) {
        s.selectedIonOffset = 0.013; // refined selected ions must not be taken for the stage mass
        if (!filter)
            s.filter = "";
    }
    return run;
}

} // namespace

// Opens the same four-scan run once per backend and recorded form and expects identical chains
// each time. The two filter forms need `filter` true, because the filter text is then the place
// where the stages are recorded.
TEST(ReaderChains, EveryRecordedFormGivesTheChainFirstStageFirst) {
    struct Case {
        const char* name;
        ChainForm form;
        bool filter;
    };
    // The last two rows record the chain twice, in elements and in a filter, and the two sources
    // agree. They check that having both neither doubles the stages nor changes their order, even
    // when the elements are listed last stage first.
    const Case cases[] = {
        {"per-stage", ChainForm::PrecursorPerStage, false},
        {"per-stage-reversed", ChainForm::PrecursorPerStageReversed, false},
        {"parent-references", ChainForm::ParentReferences, false},
        {"filter-cvparam", ChainForm::FilterCvParam, true},
        {"filter-userparam", ChainForm::FilterUserParam, true},
        {"multi-notch", ChainForm::MultiNotch, false},
        {"per-stage-with-filter", ChainForm::PrecursorPerStage, true},
        {"reversed-with-filter", ChainForm::PrecursorPerStageReversed, true},
    };
    for (RawfileBackend backend : readertest::kBackends)
        for (const Case& c : cases) {
            // Declared before the run so that it is in place when the file is opened and, since
            // locals are destroyed in reverse order, outlives the run. Moving it below OpenedRun
            // would open the file outside the scope.
            readertest::BackendScope scope(backend);
            SCOPED_TRACE(std::string(c.name) + ", " + readertest::BackendName(backend));
            OpenedRun run(ChainRun(c.form, c.filter), std::string("chain-") + c.name + ".mzML");
            // Stops here with the reader's own error text, since the stream used below may be null
            // after a failed open.
            ASSERT_EQ(run.file->GetOpenError(), 0) << run.file->GetOpenErrorText().ToUtf8();
            CVirtualMS* ms = run.Stream();
            ASSERT_NE(ms, nullptr);
            // The filter string has two decimals; precursor elements carry the isolation targets.
            double third = c.filter ? 200.05 : 200.05;
            // An MS1 scan has no stages, so its chain is empty, not a single zero mass.
            // ElementsAre compares plain doubles with ==, so an added 0.013 (445.133 instead of
            // 445.12) would fail.
            EXPECT_THAT(Chain(*ms, 1), ElementsAre());
            EXPECT_THAT(Chain(*ms, 2), ElementsAre(445.12));
            EXPECT_THAT(Chain(*ms, 3), ElementsAre(445.12, 300.1));
            EXPECT_THAT(Chain(*ms, 4), ElementsAre(445.12, 300.1, third));
            // The order is one more than the number of stages: three masses in the chain, MS4. An
            // event is reached through the index entry, not directly from a scan number.
            EXPECT_EQ(ms->GetScanEvent(ms->GetScanIndex(4)).MSOrder(), 4);
        }
}

// The elements and the filter disagree on purpose: 445.0 and 300.0 against 445.12 and 300.10. A
// chain that mixed the sources, such as 445.12 then 300.0, would show up at once.
TEST(ReaderChains, FilterStringWinsOverPrecursorElementsAndZeroEnergyIsAStage) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    spec.scans.push_back(MsnScan(1.1, {445.0, 300.0}, Peaks(100, 3)));
    // Replaces the filter the helper gave the scan. The second stage has energy 0.00, so code that
    // treats a zero energy as "no stage" would return a chain of one mass.
    spec.scans.back().filter = "+ c NSI Full ms3 445.12@cid35.00 300.10@cid0.00 [80.00-2000.00]";
    OpenedRun run(spec, "chain-filter-wins.mzML");
    ASSERT_NE(run.Stream(), nullptr);
    EXPECT_THAT(Chain(*run.Stream(), 2), ElementsAre(445.12, 300.10));
    CScanEvent ev = run.Stream()->GetScanEvent(run.Stream()->GetScanIndex(2));
    // Reactions count from 0 with the first stage first, so Reaction(1) is the 300.10 stage. Its
    // zero is a real value read from the filter, and the stage still counts in the chain.
    EXPECT_DOUBLE_EQ(ev.Reaction(1).GetEnergy(), 0.0);
    EXPECT_DOUBLE_EQ(ev.Reaction(0).GetEnergy(), 35.0);
}

// Covers the fallback order for a stage mass: with the isolation target gone from the file and no
// filter to consult, the selected ion is what remains. The document is written first and then
// edited as text to reach that state.
TEST(ReaderChains, SelectedIonIsTheStageMassWhenNoIsolationTargetIsGiven) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    spec.scans.push_back(MsnScan(1.1, {445.12}, Peaks(100, 3)));
    spec.scans.back().filter = "";
    spec.scans.back().selectedIonOffset = 0.013;
    std::string path = TempPath("chain-selected-ion.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    // Take the isolation window target out of the file.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // One MiB is a ceiling for the small document; the resize then trims the buffer to the bytes
    // really read. A run that grew beyond it would be cut off silently, and the edited file would
    // no longer be whole.
    std::string doc(1 << 20, '\0');
    doc.resize(std::fread(doc.data(), 1, doc.size(), f));
    std::fclose(f);
    const std::string target = "name=\"isolation window target m/z\"";
    std::size_t at = doc.find(target);
    ASSERT_NE(at, std::string::npos);
    // Both accessions are ten characters long, so this swap leaves the position in `at` valid for
    // the next line. The next replacement may change the length, because no saved position is used
    // after it. With one MS2 scan, the first match is the one wanted.
    doc.replace(doc.find("MS:1000827"), 10, "MS:1000828"); // now a second lower offset
    doc.replace(at, target.size(), "name=\"isolation window lower offset\"");
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    CRawfile file(CString(path.c_str()), 0);
    ASSERT_NE(file.GetVirtualMS(), nullptr);
    // 445.12 plus the selected-ion offset of 0.013 set above. A result of 445.12 would mean the
    // target had still been found.
    EXPECT_THAT(Chain(*file.GetVirtualMS(), 2), ElementsAre(445.133));
    std::remove(path.c_str());
}

// Each of scans 2 to 5 lacks something different, and each has its filter cleared so that the
// filter cannot supply the chain. Leaving a scan out with a warning is the expected result; a
// partial or invented chain is not.
TEST(ReaderChains, IncompleteChainsAreNeverGuessedTheirScansAreLeftOut) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    // MS2 without any precursor information (chain only in a filter, which is left out).
    spec.scans.push_back(MsnScan(1.1, {445.12}, Peaks(100, 3), ChainForm::FilterCvParam));
    spec.scans.back().filter = "";
    // MS3 referring to that MS2: its own stage is known, the first is not.
    spec.scans.push_back(MsnScan(1.2, {445.12, 300.1}, Peaks(100, 3), ChainForm::ParentReferences));
    spec.scans.back().filter = "";
    // MS3 with one untagged precursor and no reference: which stage it is cannot be told.
    spec.scans.push_back(MsnScan(1.3, {445.12, 300.1}, Peaks(100, 3), ChainForm::ParentReferences));
    spec.scans.back().filter = "";
    spec.scans.back().parentIndex = 99; // no such scan: no reference written
    // MS4 referring to an MS2 parent whose chain is complete, but which is the wrong order.
    spec.scans.push_back(MsnScan(1.4, {445.12, 300.1, 200.0}, Peaks(100, 3), ChainForm::ParentReferences));
    spec.scans.back().filter = "";
    spec.scans.back().parentIndex = 1;
    OpenedRun run(spec, "chain-short.mzML");
    CVirtualMS* ms = run.Stream();
    ASSERT_NE(ms, nullptr);
    // Only the MS1 scan is left; each of the others has a warning that names it.
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nFirstScan, 1);
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nLastScan, 1);
    EXPECT_EQ(ms->GetNextScanIndex(1, nullptr), -1);
    const std::vector<RunWarning> warnings = run.file->GetRunWarnings();
    ASSERT_EQ(warnings.size(), 4u);
    // Scans that are left out keep their numbers, and no later scan is renumbered to fill the gap.
    // Looking one up gives an entry with scan number 0, and the warnings come in run order, so
    // scan 2 is warning 0 and scan 5 is warning 3.
    for (int scan = 2; scan <= 5; ++scan) {
        EXPECT_EQ(ms->GetScanIndex(scan).nScanNumber, 0);
        EXPECT_EQ(warnings[(std::size_t)scan - 2].scanNumber, scan);
        EXPECT_EQ(warnings[(std::size_t)scan - 2].nativeId,
                  "controllerType=0 controllerNumber=1 scan=" + std::to_string(scan));
    }
    // An MS2 needs one stage (its order less one), hence "0 precursors for 1 stages". The text is
    // compared in full, so rewording the message in the reader means changing it here too.
    EXPECT_EQ(warnings[0].message,
              "left out: its precursor chain cannot be told (0 precursors for 1 stages, none naming its "
              "parent scan)");
    // The failure is passed down: scan 3 gives its own stage, but the first one had to come from
    // scan 2, so the reason reported is the parent's.
    EXPECT_EQ(warnings[1].message, "left out: it names scan 2, whose chain cannot be told");
}

TEST(ReaderChains, TaggedListWithAMissingLevelLeavesItsScanOut) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    // In the reversed form each precursor carries an ms level tag, and the tags, not the order in
    // the file, tell the stages apart. That makes a wrong tag enough to break the chain.
    ScanSpec ms4 = MsnScan(1.1, {445.12, 300.1, 200.0}, Peaks(100, 3), ChainForm::PrecursorPerStageReversed);
    ms4.filter = "";
    spec.scans.push_back(ms4);
    std::string path = TempPath("chain-missing-level.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string doc(1 << 20, '\0');
    doc.resize(std::fread(doc.data(), 1, doc.size(), f));
    std::fclose(f);
    // Retag the second stage as a third-level notch: level 2 is then missing.
    std::size_t at = doc.find("name=\"ms level\" value=\"2\"");
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, 25, "name=\"ms level\" value=\"3\"");
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    CRawfile file(CString(path.c_str()), 0);
    ASSERT_NE(file.GetVirtualMS(), nullptr);
    EXPECT_EQ(file.GetVirtualMS()->GetScanIndex(2).nScanNumber, 0);
    ASSERT_EQ(file.GetRunWarnings().size(), 1u);
    // Three precursors for three stages would satisfy a mere count. The levels are checked one by
    // one, and after the edit two precursors claim level 3 and none claims level 2.
    EXPECT_EQ(file.GetRunWarnings()[0].message, "left out: no precursor is tagged ms level 2");
    std::remove(path.c_str());
}

// firstScanNumber is 1200 in both rounds. With native ids the run reads as 1200 to 1203; without
// them the number has nowhere to come from, and the scans are 1 to 4 by their position.
TEST(ReaderScanNumbers, NativeIdsGiveTheirNumbersOtherwiseIndexPlusOne) {
    for (bool native : {true, false}) {
        RunSpec spec;
        spec.firstScanNumber = 1200;
        spec.nativeScanIds = native;
        for (int i = 0; i < 4; ++i)
            spec.scans.push_back(Ms1Scan(1.0 + i, Peaks(300, 3)));
        OpenedRun run(spec, native ? "numbers-native.mzML" : "numbers-index.mzML");
        CVirtualMS* ms = run.Stream();
        ASSERT_NE(ms, nullptr);
        int first = native ? 1200 : 1;
        EXPECT_EQ(ms->GetRunHeader().RunHeader().nFirstScan, first);
        EXPECT_EQ(ms->GetRunHeader().RunHeader().nLastScan, first + 3);
        std::vector<int> walk;
        // GetNextScanIndex takes and returns scan numbers, with -1 after the last one, so the loop
        // needs no count. Starting from `first` means the walk also records the scan it starts at.
        for (int s = first; s != -1; s = ms->GetNextScanIndex(s, nullptr))
            walk.push_back(s);
        EXPECT_THAT(walk, ElementsAre(first, first + 1, first + 2, first + 3));
        EXPECT_EQ(ms->GetScanIndex(first + 2).nScanNumber, first + 2);
        // The third scan (i = 2) was written at 1.0 + 2 minutes, which ties the number to the
        // right spectrum and not just to a valid one.
        EXPECT_DOUBLE_EQ(ms->GetScanIndex(first + 2).dStartTime, 3.0);
    }
}

TEST(ReaderScanNumbers, ScansOutsideTheRunAreZeroEntriesOrderZeroAndEmpty) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    OpenedRun run(spec, "numbers-outside.mzML");
    CVirtualMS* ms = run.Stream();
    ASSERT_NE(ms, nullptr);
    // Covers just before the run, just after it, a negative number and one far beyond any table of
    // scans. None may be used as an array position unchecked.
    for (int scan : {0, 2, -5, 1 << 30}) {
        ScanIndexEntry e = ms->GetScanIndex(scan);
        EXPECT_EQ(e.nScanNumber, 0);
        EXPECT_EQ(e.dStartTime, 0.0);
        EXPECT_EQ(ms->GetScanEvent(e).MSOrder(), 0);
        // The caller owns the scan it gets, hence the unique_ptr. A scan outside the run is still
        // an object, with no peaks and a null index entry, so callers test the entry or the peak
        // count and not the scan pointer.
        std::unique_ptr<CRawScan> s(ms->GetScan(scan));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetNumPeaks(), 0);
        EXPECT_EQ(s->GetScanIndexEntry(), nullptr);
    }
    EXPECT_EQ(ms->GetNextScanIndex(1, nullptr), -1);
    // The starting number need not belong to the run: the answer is the first scan after it, so a
    // walk may begin at any lower value.
    EXPECT_EQ(ms->GetNextScanIndex(-10, nullptr), 1);
}

TEST(ReaderTimes, SecondsAndMinutesBothReadAsMinutes) {
    for (bool seconds : {false, true}) {
        RunSpec spec;
        // The spec gives its times in minutes either way; the flag changes how they are written.
        // The scan at 12.5 minutes is then stored as 750 seconds and must be divided by 60 once,
        // both for the index entry and for the run header's start and end.
        spec.timesInSeconds = seconds;
        spec.scans.push_back(Ms1Scan(0.25, Peaks(300, 3)));
        spec.scans.push_back(MsnScan(12.5, {445.12}, Peaks(100, 3)));
        spec.scans.push_back(Ms1Scan(59.75, Peaks(300, 3)));
        OpenedRun run(spec, seconds ? "times-seconds.mzML" : "times-minutes.mzML");
        CVirtualMS* ms = run.Stream();
        ASSERT_NE(ms, nullptr);
        EXPECT_DOUBLE_EQ(ms->GetScanIndex(2).dStartTime, 12.5);
        EXPECT_DOUBLE_EQ(ms->GetRunHeader().RunHeader().dStartTime, 0.25);
        EXPECT_DOUBLE_EQ(ms->GetRunHeader().RunHeader().dEndTime, 59.75);
    }
}

// Scans 1 and 5 have a filter of their own and must return it character for character, while 2, 3
// and 4 have none and get one composed from the scan's other data. The analyzer prefix and the "d"
// survive only where the run supplied them.
TEST(ReaderFilters, TheRunsOwnFilterOrOneWrittenInTheSameShape) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    spec.scans.back().filter = "FTMS + p ESI Full ms [300.00-1500.00]";
    spec.scans.push_back(MsnScan(1.1, {445.12, 300.1}, Peaks(100, 3)));
    spec.scans.back().filter = "";
    // Two different energies, one per stage, show that each is paired with its own mass: 35.00
    // belongs to 445.12 and 27.50 to 300.10.
    spec.scans.back().energies = {35.0, 27.5};
    spec.scans.back().lowMz = 80.0;
    spec.scans.back().highMz = 1000.0;
    spec.scans.push_back(MsnScan(1.2, {445.12}, Peaks(100, 3)));
    spec.scans.back().filter = "";
    spec.scans.back().negative = true;
    spec.scans.back().profile = true;
    spec.scans.push_back(Ms1Scan(1.3, Peaks(300, 3)));
    spec.scans.back().filter = "";
    spec.scans.push_back(MsnScan(1.4, {445.12}, Peaks(100, 3), ChainForm::FilterUserParam));
    spec.scans.back().filter = "ITMS + c NSI d Full ms2 445.12@cid35.00 [120.00-900.00]";
    OpenedRun run(spec, "filters.mzML");
    CVirtualMS* ms = run.Stream();
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(FilterOf(*ms, 1), "FTMS + p ESI Full ms [300.00-1500.00]");
    // Composed text uses two decimals throughout, so 300.1 becomes 300.10 and 27.5 becomes 27.50.
    // The range in brackets is the scan window of 80 to 1000, not the span of the peaks.
    EXPECT_EQ(FilterOf(*ms, 2), "+ c NSI Full ms3 445.12@cid35.00 300.10@cid27.50 [80.00-1000.00]");
    // The negative flag gives "-" and the profile flag gives "p"; the centroid, positive scans
    // around it show "+ c".
    EXPECT_EQ(FilterOf(*ms, 3), "- p NSI Full ms2 445.12@cid35.00 [80.00-2000.00]");
    EXPECT_EQ(FilterOf(*ms, 4), "+ c NSI Full ms [80.00-2000.00]");
    EXPECT_EQ(FilterOf(*ms, 5), "ITMS + c NSI d Full ms2 445.12@cid35.00 [120.00-900.00]");
    EXPECT_THAT(Chain(*ms, 5), ElementsAre(445.12));
}

TEST(ReaderRecords, PolarityDataTypeIndexEntryAndPeaks) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, {{300.0, 10.0}, {400.0, 50.0}, {500.0, 20.0}}));
    spec.scans.back().lowMz = 250.0;
    spec.scans.back().highMz = 1500.0;
    spec.scans.push_back(MsnScan(2.0, {445.12}, {{150.5, 3.0}, {160.25, 4.0}}));
    spec.scans.back().negative = true;
    spec.scans.back().profile = true;
    // The four combinations of compression and number width must decode to the same records. The
    // masses and intensities used here are exact in 32-bit floats, so the narrow arrays can be
    // held to the same double comparisons as the wide ones.
    for (bool zlib : {false, true})
        for (bool wide : {false, true}) {
            spec.zlib = zlib;
            spec.use64bit = wide;
            OpenedRun run(spec, "records.mzML");
            CVirtualMS* ms = run.Stream();
            ASSERT_NE(ms, nullptr);
            ScanIndexEntry e = ms->GetScanIndex(1);
            EXPECT_EQ(e.nScanNumber, 1);
            EXPECT_EQ(e.nDataType, kDataTypeCentroid);
            EXPECT_EQ(e.nNumPackets, 3);
            // 10 + 50 + 20 = 80 for the total, and the tallest of the three peaks is the 50 at
            // mass 400, which is neither the first nor the last in the list.
            EXPECT_DOUBLE_EQ(e.dTIC, 80.0);
            EXPECT_DOUBLE_EQ(e.dBasePeakMass, 400.0);
            EXPECT_DOUBLE_EQ(e.dBasePeakIntensity, 50.0);
            // The entry's mass limits are those of the scan window, 250 to 1500. Taking them from
            // the peaks would give 300 to 500.
            EXPECT_DOUBLE_EQ(e.dLowMass, 250.0);
            EXPECT_DOUBLE_EQ(e.dHighMass, 1500.0);
            CScanEvent ev = ms->GetScanEvent(e);
            EXPECT_EQ(ev.MSOrder(), 1);
            // In the event, polarity 1 is positive and 0 negative, and data type 0 is centroid and
            // 1 profile. Scan 2 below has both opposite values, so swapped or constant fields are
            // caught.
            EXPECT_EQ(ev.m_cPolarity, 1);
            EXPECT_EQ(ev.m_cDataType, 0);
            ScanIndexEntry e2 = ms->GetScanIndex(2);
            EXPECT_TRUE(IsProfileScan(e2.nDataType));
            CScanEvent ev2 = ms->GetScanEvent(e2);
            EXPECT_EQ(ev2.m_cPolarity, 0);
            EXPECT_EQ(ev2.m_cDataType, 1);

            std::unique_ptr<CRawScan> scan(ms->GetScan(2));
            ASSERT_EQ(scan->GetNumPeaks(), 2);
            EXPECT_DOUBLE_EQ(scan->GetPeaks()[0].dMass, 150.5);
            EXPECT_DOUBLE_EQ(scan->GetPeaks()[1].dMass, 160.25);
            EXPECT_DOUBLE_EQ(scan->GetPeaks()[1].dIntensity, 4.0);
            // A scan of the run has its index entry attached, unlike one outside the run, and the
            // entry must be that of the scan asked for.
            ASSERT_NE(scan->GetScanIndexEntry(), nullptr);
            EXPECT_EQ(scan->GetScanIndexEntry()->nScanNumber, 2);
            EXPECT_DOUBLE_EQ(scan->GetScanIndexEntry()->dStartTime, 2.0);
            EXPECT_TRUE(scan->IsProfile());
        }
}

// The header's mass range spans the run: the low end, 100, comes from the MS2 scan and the high
// end, 1800, from the MS1 scan. Copying either scan's window alone would get one end wrong.
TEST(ReaderRunHeader, RangesTimesResolutionInstrumentAndDate) {
    RunSpec spec;
    spec.instrumentModel = "Hybrid Trap 9000";
    spec.startTimeStamp = "2011-06-01T08:30:00Z";
    spec.scans.push_back(Ms1Scan(0.5, Peaks(300, 3)));
    spec.scans.back().lowMz = 150.0;
    spec.scans.back().highMz = 1800.0;
    spec.scans.push_back(MsnScan(3.5, {445.12}, Peaks(100, 3)));
    spec.scans.back().lowMz = 100.0;
    spec.scans.back().highMz = 900.0;
    // Runs once with no resolution in the file and once with 0.01. When it is absent, both the run
    // header and each scan fetched report 0.5.
    for (auto resolution : {std::optional<double>(), std::optional<double>(0.01)}) {
        spec.massResolution = resolution;
        OpenedRun run(spec, "header.mzML");
        CVirtualMS* ms = run.Stream();
        ASSERT_NE(ms, nullptr);
        const runheader& h = ms->GetRunHeader().RunHeader();
        EXPECT_EQ(h.nFirstScan, 1);
        EXPECT_EQ(h.nLastScan, 2);
        EXPECT_DOUBLE_EQ(h.dLowMass, 100.0);
        EXPECT_DOUBLE_EQ(h.dHighMass, 1800.0);
        EXPECT_DOUBLE_EQ(h.dStartTime, 0.5);
        EXPECT_DOUBLE_EQ(h.dEndTime, 3.5);
        EXPECT_DOUBLE_EQ(h.dMassResolution, resolution ? *resolution : 0.5);
        EXPECT_EQ(std::wstring(h.szInstrumentDescriptor), L"Hybrid Trap 9000");
        EXPECT_EQ(std::wstring(h.szAcquisitionDate), L"2011-06-01T08:30:00Z");
        // The spec names no operator, and the field then reads as an empty string. The date is the
        // time stamp's text unchanged, not a converted form.
        EXPECT_EQ(std::wstring(h.szOperator), L"");
        std::unique_ptr<CRawScan> scan(ms->GetScan(2));
        EXPECT_DOUBLE_EQ(scan->GetMassResolution(), resolution ? *resolution : 0.5);
    }
}

// With no status-log entry in the file, one record is made from the first scan. Its time is that
// scan's start, 1.5, and index 0 is the sole valid one.
TEST(ReaderStatusLog, OtherRunsGiveTheFirstScansParametersAsRecordZero) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.5, {{300.0, 10.25}, {400.0, 50.25}}));
    spec.scans.back().filter = "+ c NSI Full ms [80.00-2000.00]";
    OpenedRun run(spec, "statuslog.mzML");
    CVirtualMS* ms = run.Stream();
    ASSERT_NE(ms, nullptr);
    const CGenericDataHeader& header = ms->GetStatusLogHeader();
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nStatusLogCount, 1);
    CStatusLogRecord record = ms->GetStatusLog(0);
    EXPECT_TRUE(record.bValid);
    EXPECT_FLOAT_EQ(record.fTime, 1.5f);
    // The header describes the record's layout and the record is just bytes, so their sizes must
    // agree before the walk below can trust its offsets.
    EXPECT_EQ(record.values.size(), header.RecordSize());
    // Walk the record by the header: ms level 1 (integer), TIC 60.5 (number), the filter (text).
    std::size_t offset = 0;
    bool sawLevel = false, sawTic = false, sawFilter = false;
    for (int i = 0; i < header.NumFields(); ++i) {
        const CGenericDataItem& item = header[i];
        std::string label = item.Label().ToUtf8();
        if (label == "ms level") {
            ASSERT_EQ(item.DataType(), GDT_LONG);
            std::int32_t v;
            // The values lie packed in a byte buffer, where a field need not be aligned for its
            // type. Copying the bytes avoids reading through a misaligned pointer.
            std::memcpy(&v, record.values.data() + offset, 4);
            EXPECT_EQ(v, 1);
            sawLevel = true;
        } else if (label == "total ion current") {
            ASSERT_EQ(item.DataType(), GDT_DOUBLE);
            double v;
            std::memcpy(&v, record.values.data() + offset, 8);
            // 10.25 + 50.25 = 60.5, the sum of the two peaks.
            EXPECT_DOUBLE_EQ(v, 60.5);
            sawTic = true;
        } else if (label == "filter string") {
            ASSERT_EQ(item.DataType(), GDT_WCHAR_STRING);
            ASSERT_EQ(item.StringLengthOrPrecision(), 75);
            std::u16string text;
            // A text field has a fixed 75 UTF-16 units, low byte first, which makes 150 bytes.
            // Shorter text ends at the first zero unit, and the rest of the field is skipped by
            // the offset step, not by this loop.
            for (int k = 0; k < 75; ++k) {
                char16_t c =
                    (char16_t)(record.values[offset + 2 * k] | (record.values[offset + 2 * k + 1] << 8));
                if (!c)
                    break;
                text += c;
            }
            EXPECT_EQ(text, u"+ c NSI Full ms [80.00-2000.00]");
            sawFilter = true;
        }
        // Moves on for every field, including those whose label is not checked. Anything that is
        // neither GDT_LONG nor GDT_DOUBLE counts as 150 bytes, so a field of another type or
        // length added to the record would shift every later read.
        offset += item.DataType() == GDT_LONG ? 4 : item.DataType() == GDT_DOUBLE ? 8 : 150;
    }
    // The checks inside the loop run only for labels that are met, so a missing or renamed field
    // would otherwise pass unnoticed.
    EXPECT_TRUE(sawLevel && sawTic && sawFilter);
    EXPECT_FALSE(ms->GetStatusLog(1).bValid);
    EXPECT_FALSE(ms->GetStatusLog(-1).bValid);
}

TEST(ReaderStatusLog, RunsWithTheWrittenEntryGiveTextItems) {
    RunSpec spec;
    spec.scans.push_back(MsnScan(2.25, {445.12}, Peaks(100, 3)));
    std::string path = TempPath("statuslog-written.mzML");
    // The text inserted below moves everything after it, and an mzML index holds byte offsets of
    // the spectra, so the run is written without one.
    spec.indexed = false;
    ASSERT_TRUE(WriteRun(spec, path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string doc(1 << 20, '\0');
    doc.resize(std::fread(doc.data(), 1, doc.size(), f));
    std::fclose(f);
    // Add a status-log entry as the writer lays it out, and refer the spectrum to it.
    std::string entry =
        "<dataProcessing id=\"status_log\">\n<processingMethod order=\"0\" "
        "softwareRef=\"msnav_run_builder\">\n<cvParam cvRef=\"MS\" accession=\"MS:1000544\" "
        "name=\"Conversion to mzML\" value=\"\"/>\n"
        "<userParam name=\"status log time\" value=\"7.5\" type=\"xsd:float\"/>\n"
        "<userParam name=\"Source File Name :\" value=\"run.mzML\" type=\"xsd:string\"/>\n"
        "<userParam name=\"Average Scans :\" value=\"5                \" type=\"xsd:string\"/>\n"
        "</processingMethod>\n</dataProcessing>\n";
    // The searched text is 31 characters, newline included. The count must become 2 along with the
    // added entry. If the writer's layout changes, find gives npos and replace throws, which fails
    // the test here.
    doc.replace(doc.find("<dataProcessingList count=\"1\">\n"), 31,
                "<dataProcessingList count=\"2\">\n" + entry);
    // Searched for after the first edit, because that edit moved the spectrum. "<spectrum" is nine
    // characters, so the attribute lands directly behind the tag name, and its leading blank
    // separates the two.
    std::size_t spectrum = doc.find("<spectrum index=\"0\"");
    doc.insert(spectrum + 9, " dataProcessingRef=\"status_log\"");
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);

    CRawfile file(CString(path.c_str()), 0);
    CVirtualMS* ms = file.GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    const CGenericDataHeader& header = ms->GetStatusLogHeader();
    // Three userParams were written but two fields are expected: "status log time" becomes the
    // record's time and is not listed as an item.
    ASSERT_EQ(header.NumFields(), 2);
    EXPECT_EQ(header[0].Label().ToUtf8(), "Source File Name :");
    EXPECT_EQ(header[1].Label().ToUtf8(), "Average Scans :");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(header[i].DataType(), GDT_WCHAR_STRING);
        EXPECT_EQ(header[i].StringLengthOrPrecision(), 75);
    }
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nStatusLogCount, 1);
    CStatusLogRecord record = ms->GetStatusLog(0);
    // The time is the one written in the entry, 7.5, not the scan's start of 2.25.
    EXPECT_FLOAT_EQ(record.fTime, 7.5f);
    // Two text fields of 75 units at two bytes each: 2 * 150 = 300. The first starts at byte 0 and
    // the second at byte 150.
    ASSERT_EQ(record.values.size(), 300u);
    EXPECT_EQ(record.values[150], '5');
    EXPECT_EQ(record.values[151], 0);
    EXPECT_EQ(record.values[0], 'r');
    // The value is "5" followed by 16 blanks, 17 characters in all. Unit 16 is therefore the last
    // blank and unit 17 the first zero; trimming the text would put a zero at unit 16.
    EXPECT_EQ(record.values[150 + 2 * 16], ' '); // blanks at the end are part of the text
    EXPECT_EQ(record.values[150 + 2 * 17], 0);
    std::remove(path.c_str());
}

TEST(ReaderOpen, ProgressIsReportedDuringTheWalk) {
    RunSpec spec;
    for (int i = 0; i < 2500; ++i)
        spec.scans.push_back(Ms1Scan(0.01 * i, Peaks(300, 1)));
    std::string path = TempPath("progress.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    std::vector<std::pair<long, long>> calls;
    // The callback is a plain function pointer, so the lambda cannot capture, and the vector
    // travels through the context argument instead.
    RawfileSetOpenProgress(
        [](long done, long total, void* context) {
            static_cast<std::vector<std::pair<long, long>>*>(context)->emplace_back(done, total);
        },
        &calls);
    {
        CRawfile file(CString(path.c_str()), 0);
        EXPECT_NE(file.GetVirtualMS(), nullptr);
    }
    // The registration holds a pointer to the local `calls`, so it must be cleared before this
    // function returns. For the same reason the block above uses EXPECT and not ASSERT, which
    // would return early and skip this line.
    RawfileSetOpenProgress(nullptr, nullptr);
    std::remove(path.c_str());
    ASSERT_FALSE(calls.empty());
    // The final report must show the whole run as done, 2500 of 2500. How many calls come before
    // it is left open; they must only rise strictly, so the same count is not reported twice.
    EXPECT_EQ(calls.back(), std::make_pair(2500L, 2500L));
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_GT(calls[i].first, calls[i - 1].first);
}

TEST(ReaderMzXML, ScanNumbersPrecursorScanNumsNestingAndRepeatedPrecursors) {
    const char* peaks = "<peaks precision=\"32\" byteOrder=\"network\" contentType=\"m/z-int\" "
                        "compressionType=\"none\" compressedLen=\"0\"></peaks>\n";
    std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n"
                      "<msRun scanCount=\"6\" startTime=\"PT0S\" endTime=\"PT100S\">\n";
    // Writes just the opening tag. The caller closes it, which is how the nesting is built: scan
    // 11 stays open to the end, and 12, 14, 15 and 17 are its direct children.
    auto scan = [&](int num, int level, const char* time, const char* extra) {
        doc += "<scan num=\"" + std::to_string(num) + "\" msLevel=\"" + std::to_string(level) +
               "\" peaksCount=\"0\" polarity=\"+\" retentionTime=\"" + time + "\" " + extra + ">\n";
    };
    scan(11, 1, "PT60S", "lowMz=\"100\" highMz=\"1000\"");
    doc += peaks;
    // Explicit precursor scan numbers.
    scan(12, 2, "PT61S", "");
    doc += "<precursorMz precursorScanNum=\"11\" precursorIntensity=\"0\">445.12</precursorMz>\n";
    doc += peaks;
    scan(13, 3, "PT62S", "");
    doc += "<precursorMz precursorScanNum=\"12\" precursorIntensity=\"0\">300.1</precursorMz>\n";
    doc += peaks;
    // Closes 13 and then 12, leaving 11 open for the scans that follow.
    doc += "</scan>\n</scan>\n";
    // Repeated precursorMz elements, one per stage, no scan numbers: nesting says nothing useful.
    scan(14, 3, "PT63S", "");
    // Two elements for an MS3 match its two stages and are read in file order, first stage first.
    // The enclosing scan is the MS1, which could not supply a first stage.
    doc += "<precursorMz precursorIntensity=\"0\">445.12</precursorMz>\n"
           "<precursorMz precursorIntensity=\"0\">300.2</precursorMz>\n";
    doc += peaks;
    doc += "</scan>\n";
    // Nesting only.
    scan(15, 2, "PT64S", "");
    // Scan 15's mass is the first stage of scan 16, which is nested in it and names no parent
    // number. Scan 16 therefore reads as 500.5 and then 250.1.
    doc += "<precursorMz precursorIntensity=\"0\">500.5</precursorMz>\n";
    doc += peaks;
    scan(16, 3, "PT65S", "");
    doc += "<precursorMz precursorIntensity=\"0\">250.1</precursorMz>\n";
    doc += peaks;
    doc += "</scan>\n</scan>\n";
    // A filter line wins over wrong precursor information.
    scan(17, 3, "PT66S",
         "filterLine=\"ITMS + c NSI Full ms3 600.25@cid35.00 400.75@cid30.00 [100.00-1300.00]\"");
    // Following this reference would go through scan 12 and give 445.12 and 400.75. The expected
    // first stage, 600.25, occurs only in the filter line.
    doc += "<precursorMz precursorScanNum=\"12\" precursorIntensity=\"0\">400.75</precursorMz>\n";
    doc += peaks;
    doc += "</scan>\n</scan>\n</msRun>\n</mzXML>\n";

    std::string path = TempPath("run.mzXML");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    CRawfile file(CString(path.c_str()), 0);
    // Removed before the first assertion, so that a failing ASSERT, which returns at once, leaves
    // no file behind.
    std::remove(path.c_str());
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* ms = file.GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nFirstScan, 11);
    EXPECT_EQ(ms->GetRunHeader().RunHeader().nLastScan, 17);
    // PT60S is 60 seconds, which reads as 1.0 because times are kept in minutes.
    EXPECT_DOUBLE_EQ(ms->GetScanIndex(11).dStartTime, 1.0);
    EXPECT_THAT(Chain(*ms, 12), ElementsAre(445.12));
    EXPECT_THAT(Chain(*ms, 13), ElementsAre(445.12, 300.1));
    EXPECT_THAT(Chain(*ms, 14), ElementsAre(445.12, 300.2));
    EXPECT_THAT(Chain(*ms, 15), ElementsAre(500.5));
    EXPECT_THAT(Chain(*ms, 16), ElementsAre(500.5, 250.1));
    EXPECT_THAT(Chain(*ms, 17), ElementsAre(600.25, 400.75));
    EXPECT_EQ(FilterOf(*ms, 17), "ITMS + c NSI Full ms3 600.25@cid35.00 400.75@cid30.00 [100.00-1300.00]");
}

// The level is cut from the spectrum while its filter stays, so "ms3" in the filter is what gives
// the order. Its stages are recorded there too, and both must come out as if the level had been
// present.
TEST(ReaderChains, AMissingMsLevelIsTakenFromTheFilter) {
    RunSpec spec;
    spec.indexed = false;
    spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
    spec.scans.push_back(MsnScan(1.1, {445.12, 300.1}, Peaks(100, 3), ChainForm::FilterCvParam));
    std::string path = TempPath("chain-no-ms-level.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string doc(1 << 20, '\0');
    doc.resize(std::fread(doc.data(), 1, doc.size(), f));
    std::fclose(f);
    const std::string level =
        "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"3\"/>\n";
    // Checked first because erase would throw on npos; this way a change in the writer's text
    // shows as a failed assertion. Only the MS3 spectrum has level 3, so the match is the right
    // one.
    ASSERT_NE(doc.find(level), std::string::npos);
    doc.erase(doc.find(level), level.size());
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    CRawfile file(CString(path.c_str()), 0);
    std::remove(path.c_str());
    ASSERT_NE(file.GetVirtualMS(), nullptr);
    CVirtualMS& ms = *file.GetVirtualMS();
    EXPECT_EQ(ms.GetScanEvent(ms.GetScanIndex(2)).MSOrder(), 3);
    EXPECT_THAT(Chain(ms, 2), ElementsAre(445.12, 300.1));
}

// A filter string names no charge; the run's precursor elements do, and each stage takes the charge of
// the element of its own selection however the chain is recorded (a negative charge state is read by
// its magnitude). The masses keep every digit the elements give.
TEST(ReaderChains, ChargesComeFromThePrecursorElementsOfEachStage) {
    struct Case {
        const char* name;
        ChainForm form;
        bool filter;
        std::vector<double> masses; // of the MS3 scan's stages
        std::vector<int> charges;
    };
    // In the first row the filter's 544.30 and 408.73 agree with the elements to two decimals, so
    // the elements' longer masses are expected. In the last row no elements exist: the masses stop
    // at two decimals and the charge is 0, meaning not given. Charges 2 and 1 differ so that
    // pairing by file position would fail in the reversed row.
    const Case cases[] = {
        {"filter names the stages", ChainForm::PrecursorPerStage, true, {544.30101, 408.73456}, {2, 1}},
        {"no filter", ChainForm::PrecursorPerStage, false, {544.30101, 408.73456}, {2, 1}},
        {"reversed, tagged", ChainForm::PrecursorPerStageReversed, false, {544.30101, 408.73456}, {2, 1}},
        // The first stage comes from the parent MS2 scan's chain, with that scan's charge.
        {"parent reference", ChainForm::ParentReferences, false, {544.30101, 408.73456}, {2, 1}},
        {"only the filter", ChainForm::FilterCvParam, true, {544.30, 408.73}, {0, 0}},
    };
    for (RawfileBackend backend : readertest::kBackends) {
        readertest::BackendScope scope(backend);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(readertest::BackendName(backend)) + ": " + c.name);
            RunSpec spec;
            spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 3)));
            spec.scans.push_back(MsnScan(1.1, {544.30101}, Peaks(150, 3)));
            // Written as -2 and expected as 2. In the parent-reference row this is also where the
            // MS3's first charge comes from, so the magnitude must carry over to the child scan.
            spec.scans.back().charges = {-2};
            spec.scans.push_back(MsnScan(1.2, {544.30101, 408.73456}, Peaks(100, 3), c.form));
            spec.scans.back().charges = {2, 1};
            for (ScanSpec& s : spec.scans)
                if (!c.filter)
                    s.filter = "";
            OpenedRun run(spec, "chain-charges.mzML");
            ASSERT_NE(run.Stream(), nullptr);
            const CScanEvent ms2 = run.Stream()->GetScanEvent(run.Stream()->GetScanIndex(2));
            // Asserted before any Reaction call, so that the accessor is not given an index beyond
            // the stages the event has.
            ASSERT_EQ(ms2.NumReactions(), 1);
            EXPECT_EQ(ms2.Reaction(0).GetCharge(), 2);
            const CScanEvent ms3 = run.Stream()->GetScanEvent(run.Stream()->GetScanIndex(3));
            ASSERT_EQ(ms3.NumReactions(), 2);
            for (int i = 0; i < 2; ++i) {
                EXPECT_DOUBLE_EQ(ms3.Reaction(i).GetPrecursorMass(), c.masses[(std::size_t)i]) << i;
                EXPECT_EQ(ms3.Reaction(i).GetCharge(), c.charges[(std::size_t)i]) << i;
            }
        }
    }
}
