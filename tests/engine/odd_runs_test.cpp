// Runs at the edges of what instruments write: MS orders past the labels' bound, events with more
// reactions than an experiment record keeps, empty scans, single-peak scans, and a thousand experiments
// whose precursors lie within the tolerance of their neighbours. Each goes through discovery, the tree
// and every label reader without a fault, and what is computed is plainly right.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

using fixtures::Ms1Scan;
using fixtures::MsnScan;

namespace {

struct OddEngine : CMSnData {
    using CMSnData::CMSnData;
    CMSnExperiment* Experiments() { return m_pExperiments; }
};

// A host with its tree, an engine and an open run written from its description.
struct OddRun : ::testing::Test {
    CWinApp app;
    CFrameWnd frame;
    CTreeCtrl tree;
    OddEngine engine{&tree};
    std::string path;
    std::unique_ptr<CRawfile> raw;

    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        app.m_pMainWnd = &frame;
        ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1));
    }
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        raw.reset();
        if (!path.empty())
            std::remove(path.c_str());
    }
    void Open(const fixtures::RunSpec& run, const char* name) {
        path = fixtures::TempPath(name);
        ASSERT_TRUE(fixtures::WriteRun(run, path));
        raw = std::make_unique<CRawfile>(CString(path.c_str()), 0);
        ASSERT_EQ(raw->GetOpenError(), 0) << raw->GetOpenErrorText().ToUtf8();
        engine.RetrieveMSnInfo(raw.get());
        ASSERT_NE(engine.Experiments(), nullptr);
    }
    int ScansFound() {
        int scans = 0;
        for (int i = 0; i < engine.Experiments()->GetSize(); ++i)
            scans += engine.Experiments()->GetAt(i)->Spectra.GetSize();
        return scans;
    }
    // Every item through every reader, and the spectrum of every kind that gives one; returns the
    // number of spectra computed.
    int ReadEveryItem() {
        std::vector<HTREEITEM> items;
        msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
            items.push_back(item);
            return true;
        });
        int computed = 0;
        for (HTREEITEM item : items) {
            double masses[9] = {};
            engine.ParseSelectedForScans(item, masses);
            int scan = 0, order = 0;
            double mass = 0.0;
            engine.ParseSelectedForScans(item, scan, mass, order);
            CMSnSpectra list, listed;
            double chain[9] = {};
            const MSnSpectrumType kind = engine.ParseSelectedForScans(item, scan, chain, &list);
            engine.ParseSelectedForScans(item, &listed, &mass, &order);
            CString label = tree.GetItemText(item);
            int n = 0, first = 0, last = 0;
            double t0 = 0.0, t1 = 0.0;
            std::unique_ptr<CRawScan> spectrum(
                engine.UseMSnFilter(raw.get(), &label, n, first, last, t0, t1));
            if (kind == MSnSpectrumAverage || kind == MSnSpectrumComposite ||
                kind == MSnSpectrumTotalComposite)
                computed += spectrum != nullptr;
        }
        return computed;
    }
};

std::vector<double> Chain(int stages, double first) {
    std::vector<double> chain;
    for (int i = 0; i < stages; ++i)
        chain.push_back(first - 20.0 * i);
    return chain;
}

} // namespace

// Orders 2 to 13, and an event of fourteen reactions: the record keeps twelve masses, the labels
// carry nine; nothing reads or writes past either.
TEST_F(OddRun, DeepOrdersAndEventsWithManyReactions) {
    fixtures::RunSpec run;
    run.scans.push_back(Ms1Scan(0.1, {{800.0, 100.0}}));
    for (int copy = 0; copy < 2; ++copy)
        for (int order = 2; order <= 15; ++order)
            run.scans.push_back(
                MsnScan(0.2 + 0.01 * (int)run.scans.size(), Chain(order - 1, 800.0), {{100.0, 5.0}}));
    Open(run, "odd-deep.mzML");
    CVirtualMS* stream = raw->GetVirtualMS();
    const CScanEvent deepest = stream->GetScanEvent(stream->GetScanIndex(15));
    EXPECT_EQ(deepest.MSOrder(), 15);
    EXPECT_EQ(deepest.NumReactions(), 14);

    EXPECT_EQ(ScansFound(), 28);
    std::set<int> orders;
    for (int i = 0; i < engine.Experiments()->GetSize(); ++i) {
        const MSnExperimentInfo* e = engine.Experiments()->GetAt(i);
        orders.insert(e->nMSOrder);
        EXPECT_EQ(e->Spectra.GetSize(), 2) << "order " << e->nMSOrder;
        EXPECT_DOUBLE_EQ(e->dPrecursorMass[0], 800.0);
    }
    EXPECT_EQ(orders.size(), 14u);

    for (bool scans : {true, false}) {
        engine.SetIncludeSingleScanState(scans);
        engine.FillTree();
        EXPECT_GT(tree.GetCount(), 0);
        EXPECT_GT(ReadEveryItem(), 0);
    }
}

// Empty scans and scans of one peak in averages and composites: the sums hold what there is.
TEST_F(OddRun, EmptyScansAndSinglePeaks) {
    fixtures::RunSpec run;
    run.scans = {Ms1Scan(0.1, {}),
                 MsnScan(0.2, {445.12}, {}),
                 MsnScan(0.3, {445.12}, {{150.0, 10.0}}),
                 MsnScan(0.4, {445.12, 300.10}, {}),
                 MsnScan(0.5, {445.12, 300.10}, {}),
                 MsnScan(0.6, {445.12}, {{150.0, 30.0}}),
                 MsnScan(0.7, {520.0}, {})};
    Open(run, "odd-empty.mzML");
    EXPECT_EQ(ScansFound(), 6);
    engine.FillTree();
    EXPECT_GT(ReadEveryItem(), 0);

    CString average = L"Average spectrum MS2 445.12 (2-6)";
    int n = 0, first = 0, last = 0;
    double t0 = 0.0, t1 = 0.0;
    std::unique_ptr<CRawScan> mean(engine.UseMSnFilter(raw.get(), &average, n, first, last, t0, t1));
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(mean->GetNumPeaks(), 1);
    EXPECT_DOUBLE_EQ(mean->GetPeaks()[0].dMass, 150.0);
    EXPECT_NEAR(mean->GetPeaks()[0].dIntensity, 40.0 / 3.0, 1e-9);

    // A composite whose MS3 stage holds only empty scans (4 and 5, whose average keeps its provisional
    // label): the MS2 stage's peak is all there is.
    CString composite = L"Composite spectrum MS3 445.12,300.10";
    std::unique_ptr<CRawScan> sum(engine.UseMSnFilter(raw.get(), &composite, n, first, last, t0, t1));
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(sum->GetNumPeaks(), 1);
    EXPECT_DOUBLE_EQ(sum->GetPeaks()[0].dMass, 150.0);
}

// A thousand MS2 precursors 0.3 apart under a tolerance of 0.5: each lies within the tolerance of
// its neighbours. Every scan lands in exactly one experiment, within the tolerance of its mass.
TEST_F(OddRun, AThousandExperimentsWithinToleranceOfEachOther) {
    fixtures::RunSpec run;
    run.massResolution = 0.5;
    run.scans.push_back(Ms1Scan(0.01, {{500.0, 1.0}}));
    for (int i = 0; i < 1000; ++i)
        run.scans.push_back(MsnScan(0.02 + 0.001 * i, {500.0 + 0.3 * i}, {{120.0 + 0.01 * i, 1.0}}));
    Open(run, "odd-thousand.mzML");
    EXPECT_EQ(ScansFound(), 1000);
    std::set<int> seen;
    CVirtualMS* stream = raw->GetVirtualMS();
    for (int i = 0; i < engine.Experiments()->GetSize(); ++i) {
        const MSnExperimentInfo* e = engine.Experiments()->GetAt(i);
        for (int s = 0; s < e->Spectra.GetSize(); ++s) {
            const int scan = e->Spectra.GetAt(s)->nScanNumber;
            EXPECT_TRUE(seen.insert(scan).second) << "scan " << scan << " in two experiments";
            const double mass =
                stream->GetScanEvent(stream->GetScanIndex(scan)).Reaction(0).GetPrecursorMass();
            EXPECT_LE(std::abs(mass - e->dPrecursorMass[0]), 0.5 + 1e-9) << "scan " << scan;
        }
    }
    EXPECT_GE(engine.Experiments()->GetSize(), 300);
    // With the scan items shown, so that the readers search the host's tree (without them every reader
    // call fills a hidden tree of its own, a thousand times over).
    engine.SetIncludeSingleScanState(true);
    engine.FillTree();
    EXPECT_GE(tree.GetCount(), 2000); // precursor, average and scan items
    ReadEveryItem();
}
