/*
 * Checks that UseMSnFilter turns the text of a processing filter back into its spectrum and
 * reports how many scans went into it, the first and last of them, and their times. Most tests
 * call it through Retrieve, first with a host tree that holds the item, then with no scan items,
 * no tree or no run. Where nothing can be rebuilt the result is null and the outputs must keep the
 * values they came with.
 */
#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;
using A = MSnDataTestAccess;

namespace {

// Starts at -1, which no scan number or time here takes, so outputs that were left alone can be
// told from written ones.
struct Outputs {
    int scans = -1, first = -1, last = -1;
    double firstTime = -1.0, lastTime = -1.0;
};

// The caller owns the returned scan, so it goes straight into a unique_ptr.
std::unique_ptr<CRawScan> Retrieve(CMSnData& data, CRawfile* file, const wchar_t* text, Outputs& out) {
    CString filter = text;
    return std::unique_ptr<CRawScan>(
        data.UseMSnFilter(file, &filter, out.scans, out.first, out.last, out.firstTime, out.lastTime));
}

struct Retrieval : ChainHost {};

} // namespace

TEST_F(Retrieval, AProcessingFilterRebuildsTheSpectrumOfItsItemWithoutDiscovery) {
    CMSnExperiment* experiments = A::Experiments(data);
    const wchar_t* text = L"Composite spectrum MS3 445.12,300.10";
    // Selecting the item, as the host does.
    HTREEITEM item = Find(tree, text);
    ASSERT_NE(item, nullptr);
    // One slot for each stage from MS2 to MS10; this MS3 label fills the first two and the rest
    // stay zero.
    double masses[9] = {};
    ASSERT_EQ(data.ParseSelectedForScans(item, masses), MSnSpectrumComposite);
    MSnParameters p = FreshParameters();
    bool centroid = true;
    // Kept alive until the end of the test, so the rebuilt scan cannot have the same address and
    // the CompositeScan check below proves that the engine now points to the new one.
    std::unique_ptr<CRawScan> selected(data.CompositeSpectra(File(), masses, &p, centroid));

    Outputs out;
    std::unique_ptr<CRawScan> rebuilt = Retrieve(data, File(), text, out);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(Peaks(*rebuilt), Peaks(*selected));
    // The same experiments and the same tree as before: the text was looked up in what the host
    // already had.
    EXPECT_EQ(A::Experiments(data), experiments);
    EXPECT_EQ(A::Tree(data), &tree);
    EXPECT_EQ(out.scans, 2);
    EXPECT_EQ(out.first, 3);
    EXPECT_EQ(out.last, 6);
    EXPECT_DOUBLE_EQ(out.firstTime, 1.1);
    EXPECT_DOUBLE_EQ(out.lastTime, 1.4);
    EXPECT_EQ(A::CompositeScan(data), rebuilt.get());
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
}

TEST_F(Retrieval, ATotalCompositeLabelReportsTheLastAverageMember) {
    Outputs out;
    std::unique_ptr<CRawScan> total = Retrieve(data, File(), L"Total composite spectrum for 445.12", out);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetNumPeaks(), 12);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumTotalComposite);
    // Singles 4 and 7 came before the MS3 average (3-6), which set the scans and times outright.
    EXPECT_EQ(out.scans, 2);
    EXPECT_EQ(out.first, 3);
    EXPECT_EQ(out.last, 6);
    EXPECT_DOUBLE_EQ(out.firstTime, 1.1);
    EXPECT_DOUBLE_EQ(out.lastTime, 1.4);
}

TEST_F(Retrieval, AnAverageLabelGivesTheAverageOfItsScans) {
    Outputs out;
    std::unique_ptr<CRawScan> average = Retrieve(data, File(), L"Average spectrum MS2 445.12 (2-5)", out);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{150, 200}, {160, 50}, {445.1, 25}, {500, 5}});
    EXPECT_EQ(out.scans, 2);
    EXPECT_EQ(out.first, 2);
    EXPECT_EQ(out.last, 5);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumAverage);
}

TEST_F(Retrieval, TextsThatRebuildNothingGiveNullAndLeaveTheOutputs) {
    const wchar_t* texts[] = {
        L"",
        L"Single spectrum MS2 600.00 (8)", // the item exists, but single spectra are not rebuilt
        L"MS2 precursor 445.12",
        L"Composite spectrum MS3 445.12,300.11",  // one character off
        L"composite spectrum MS3 445.12,300.10",  // case
        L"Composite spectrum MS3 445.12,300.10 ", // a trailing blank
    };
    for (const wchar_t* text : texts) {
        // Set before each text, because a count already at 0 would hide whether the call cleared
        // the labels.
        A::LabelCount(data) = 4;
        Outputs out;
        EXPECT_EQ(Retrieve(data, File(), text, out), nullptr) << CString(text).ToUtf8();
        EXPECT_EQ(out.scans, -1);
        EXPECT_EQ(out.first, -1);
        EXPECT_EQ(out.lastTime, -1.0);
        // Past the empty-text test the labels are forgotten, also when nothing is computed.
        EXPECT_EQ(A::LabelCount(data), *text ? 0 : 4) << CString(text).ToUtf8();
    }
    Outputs out;
    EXPECT_EQ(data.UseMSnFilter(File(), nullptr, out.scans, out.first, out.last, out.firstTime, out.lastTime),
              nullptr);
}

TEST_F(HostFixture, AnAverageLabelWithoutScanItemsGivesNull) {
    // With scan items shown the look-up reads this hand-built tree itself. The label is found
    // there, but no scan item follows it, so there is nothing to average.
    ShowScans(true);
    HTREEITEM ms2 = Item(L"MS2 precursor 445.12");
    Item(L"Average spectrum MS2 445.12 (2-5)", ms2);
    OpenRun run(ChainRunSpec(), "spectra-retrieval-noscans.mzML");
    Outputs out;
    EXPECT_EQ(Retrieve(data, run.File(), L"Average spectrum MS2 445.12 (2-5)", out), nullptr);
    EXPECT_EQ(out.scans, -1);
}

// With no tree on screen the call runs discovery over the whole run at the run's own resolution and
// looks the text up in a hidden tree, which it removes again.
TEST_F(HostFixture, WithoutATreeDiscoveryRunsAndTheHiddenTreeGoesAgain) {
    OpenRun run(ChainRunSpec(), "spectra-retrieval-notree.mzML");
    // Both ways of having no tree: no object at all, and an object without a window.
    for (bool windowless : {false, true}) {
        CTreeCtrl unshown; // a tree object whose window was never made
        CMSnData engine(windowless ? &unshown : nullptr);
        engine.SetTimeWindow(5.0, 6.0); // replaced by the whole run
        Outputs out;
        std::unique_ptr<CRawScan> composite =
            Retrieve(engine, run.File(), L"Composite spectrum MS3 445.12,300.10", out);
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(composite->GetNumPeaks(), 8);
        // Null in both rounds, so the unshown tree passed to the constructor is not put back
        // either.
        EXPECT_EQ(A::Tree(engine), nullptr);
        ASSERT_NE(A::Experiments(engine), nullptr);
        // Only the tree is temporary; the experiments found by discovery stay with the engine.
        EXPECT_EQ(A::Experiments(engine)->GetSize(), 7);
        EXPECT_FLOAT_EQ(A::Tolerance(engine), 0.5f);
        EXPECT_EQ(A::Rawfile(engine), run.File());
        EXPECT_EQ(out.scans, 2);
    }
}

TEST(FilterRetrievalWithoutARun, GivesNull) {
    CMSnData data;
    // A valid label, so the null result comes from the missing run and not from the text.
    CString text = L"Composite spectrum MS3 445.12,300.10";
    int n = -1, f = -1, l = -1;
    double ft = -1, lt = -1;
    EXPECT_EQ(data.UseMSnFilter(nullptr, &text, n, f, l, ft, lt), nullptr);
    EXPECT_EQ(n, -1);
}
