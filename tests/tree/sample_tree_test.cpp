// The bundled sample run (examples/sample.mzML, described in examples/README.md): discovery and the
// tree by mass give the tree that the sample was built to show, and its processing filters.
#include "TreeTestSupport.h"
#include "rawfile/rawfile.h"

using treetest::Dump;
using Lines = std::vector<std::string>;
using treetest::WithoutScans;

namespace {

const Lines kSampleTree{
    "MS2 precursor 445.12 |0|445",
    "-MS3 precursor 300.10 |1|300",
    "--MS4 precursor 200.05 |2|200",
    "---Composite spectrum MS4 445.12,300.10,200.05 |11|0",
    "---Average spectrum MS4 445.12,300.10,200.05 (7-27) |11|0",
    "---7 at 13.19 mins |11|0",
    "---27 at 15.15 mins |11|0",
    "--Composite spectrum MS3 445.12,300.10 |11|0",
    "--Average spectrum MS3 445.12,300.10 (6-36) |11|0",
    "--6 at 13.16 mins |11|0",
    "--26 at 15.12 mins |11|0",
    "--36 at 16.10 mins |11|0",
    "-MS3 precursor 356.18 |1|356",
    "--Composite spectrum MS3 445.12,356.18 |11|0",
    "--Average spectrum MS3 445.12,356.18 (16-28) |11|0",
    "--16 at 14.14 mins |11|0",
    "--28 at 15.18 mins |11|0",
    "-Total composite spectrum for 445.12 |11|0",
    "-Average spectrum MS2 445.12 (5-25) |11|0",
    "-5 at 13.13 mins |11|0",
    "-15 at 14.11 mins |11|0",
    "-25 at 15.09 mins |11|0",
    "MS2 precursor 523.28 |0|523",
    "-MS3 precursor 410.20 |1|410",
    "--Composite spectrum MS3 523.28,410.20 |11|0",
    "--Average spectrum MS3 523.28,410.20 (18-31) |11|0",
    "--18 at 14.20 mins |11|0",
    "--31 at 15.61 mins |11|0",
    "-Average spectrum MS2 523.28 (8-30) |11|0",
    "-8 at 13.22 mins |11|0",
    "-17 at 14.17 mins |11|0",
    "-30 at 15.58 mins |11|0",
    "MS2 precursor 612.35 |0|612",
    "-Average spectrum MS2 612.35 (13-38) |11|0",
    "-13 at 13.71 mins |11|0",
    "-22 at 14.66 mins |11|0",
    "-37 at 16.13 mins |11|0",
    "-38 at 16.16 mins |11|0",
    "MS2 precursor 788.90 |0|788",
    "-MS3 precursor 650.40 |1|650",
    "--MS4 precursor 520.30 |2|520",
    "---Composite spectrum MS4 788.90,650.40,520.30 |11|0",
    "---Average spectrum MS4 788.90,650.40,520.30 (12-34) |11|0",
    "---12 at 13.68 mins |11|0",
    "---34 at 15.70 mins |11|0",
    "--Composite spectrum MS3 788.90,650.40 |11|0",
    "--Average spectrum MS3 788.90,650.40 (11-33) |11|0",
    "--11 at 13.65 mins |11|0",
    "--21 at 14.63 mins |11|0",
    "--33 at 15.67 mins |11|0",
    "-Average spectrum MS2 788.90 (10-32) |11|0",
    "-10 at 13.62 mins |11|0",
    "-20 at 14.60 mins |11|0",
    "-32 at 15.64 mins |11|0",
    "MS2 precursor 955.47 |0|955",
    "-Single spectrum MS2 955.47 (23) |11|0",
    "MS2 precursor 1022.05 |0|1022",
    "-MS3 precursor 701.33 |1|701",
    "--Composite spectrum MS3 1022.05,701.33 |11|0",
    "--Single spectrum MS3 1022.05,701.33 (40) |11|0",
    "-Single spectrum MS2 1022.05 (39) |11|0",
};

// In the order in which the groups close: a precursor item's group after those of its children.
const Lines kSampleFilters{
    "Composite spectrum MS4 445.12,300.10,200.05", "Average spectrum MS4 445.12,300.10,200.05 (7-27)",
    "Composite spectrum MS3 445.12,300.10",        "Average spectrum MS3 445.12,300.10 (6-36)",
    "Composite spectrum MS3 445.12,356.18",        "Average spectrum MS3 445.12,356.18 (16-28)",
    "Average spectrum MS2 445.12 (5-25)",          "Total composite spectrum for 445.12",
    "Composite spectrum MS3 523.28,410.20",        "Average spectrum MS3 523.28,410.20 (18-31)",
    "Average spectrum MS2 523.28 (8-30)",          "Average spectrum MS2 612.35 (13-38)",
    "Composite spectrum MS4 788.90,650.40,520.30", "Average spectrum MS4 788.90,650.40,520.30 (12-34)",
    "Composite spectrum MS3 788.90,650.40",        "Average spectrum MS3 788.90,650.40 (11-33)",
    "Average spectrum MS2 788.90 (10-32)",         "Composite spectrum MS3 1022.05,701.33",
};

// Uses a new array for each call, so what an earlier call returned cannot hide a change in the
// filters.
Lines Handed(CMSnData& data) {
    CStringArray filters;
    data.GetProcessingFilters(&filters);
    return treetest::Texts(filters);
}

} // namespace

// Follows the order of use: open the run, retrieve its experiments, then fill the visible tree
// with and without scan items, checking after each step that the filters stay the same.
TEST(SampleRun, RetrieveAndFillGiveTheTreeTheSampleWasBuiltToShow) {
    // Declared first and so destroyed last: the tree is a child of this frame, and the application
    // object points at it.
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CWinApp app;
    app.m_pMainWnd = &frame;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1));
    // The path is built from the source folder, so the test does not depend on the directory it is
    // started in.
    CRawfile file(CString(MSNAV_SOURCE_DIR "/examples/sample.mzML"), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    CMSnData data(&tree);

    data.RetrieveMSnInfo(&file);
    // One experiment for each distinct chain of precursors, which is one for each "Average" or
    // "Single" item in the expected tree: 10 averages and 3 singles.
    EXPECT_EQ(MSnDataTestAccess::Experiments(data)->GetSize(), 13);
    // Single spectrum items and scan items give no filter, so this list is shorter than the tree.
    EXPECT_EQ(Handed(data), kSampleFilters) << "the hidden tree collects the filters";
    EXPECT_EQ(tree.GetCount(), 0u) << "the host's tree is filled only by FillTree";

    // Changing the state fills the host's tree by itself; no separate call to FillTree is needed
    // before the dump.
    data.SetIncludeSingleScanState(true);
    EXPECT_EQ(Dump(tree), kSampleTree);
    // The fill must not add its filters to those from the retrieval, or each would be in the list
    // twice.
    EXPECT_EQ(Handed(data), kSampleFilters);

    // The second fill replaces the items of the first. Only lines such as "7 at 13.19 mins"
    // disappear, and the filters do not depend on them.
    data.SetIncludeSingleScanState(false);
    EXPECT_EQ(Dump(tree), WithoutScans(kSampleTree));
    EXPECT_EQ(Handed(data), kSampleFilters);
}
