/*
 * Checks what a CMSnData object reports when fresh and how its setters, a second analysis and a
 * reset change it. Settings go in through the public methods, and results are read back through
 * the getters or, where there is none, through an access struct. That struct returns references
 * for some members, so a test can also plant a value, such as a filter text, without reading a
 * run.
 */
#include <gtest/gtest.h>

#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

// Reaches the engine's protected state for the tests.
struct MSnDataTestAccess {
    static CMSnExperiment* Experiments(CMSnData& d) { return d.m_pExperiments; }
    static int& BioPeaks(CMSnData& d) { return d.m_nBioPeaks; }
    static bool LabelPrecursors(CMSnData& d) { return d.m_bLabelPrecursors; }
    static CStringArray& Filters(CMSnData& d) { return d.m_ProcessingFilters; }
    static double Start(CMSnData& d) { return d.m_dStartTime; }
    static double End(CMSnData& d) { return d.m_dEndTime; }
    static double Low(CMSnData& d) { return d.m_dLowMass; }
    static CString& Filter(CMSnData& d) { return d.m_strCompositeFilter; }
    static CString& Path(CMSnData& d) { return d.m_strRawfileName; }
};
using A = MSnDataTestAccess;

TEST(CMSnDataDefaults, AFreshObjectReportsNothing) {
    CMSnData data;
    EXPECT_FALSE(data.GetExpandState());
    EXPECT_FALSE(data.GetIncludeSingleScanState());
    EXPECT_FALSE(data.GetNormalizeState());
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumNone);
    EXPECT_EQ(data.GetProcessingFilters(), nullptr);
    // Starts at -1 so that the 0 below proves the call wrote the count. The label array itself is
    // there even when it holds no peaks.
    int n = -1;
    EXPECT_NE(data.GetBioPeakInfo(n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(data.IsClassInitialized());
    EXPECT_TRUE(A::LabelPrecursors(data));
    EXPECT_EQ(A::Experiments(data), nullptr);

    CTreeCtrl tree;
    CMSnData withTree(&tree);
    EXPECT_TRUE(withTree.IsClassInitialized());
}

TEST(CMSnDataSettings, NormaliseKeepsPrecursorLabellingItsNegation) {
    CMSnData data;
    data.SetNormalizeState(true);
    EXPECT_FALSE(A::LabelPrecursors(data));
    data.SetNormalizeState(false);
    EXPECT_TRUE(A::LabelPrecursors(data));
    EXPECT_FALSE(data.GetNormalizeState());
}

TEST(CMSnDataSettings, PeakCountStaysInsideTheLabelArray) {
    CMSnData data;
    // Counts are clamped to 0-350: -5 is stored as 0 and 351 as 350, while both ends pass
    // unchanged.
    for (auto [given, stored] : {std::pair{-5, 0}, {0, 0}, {12, 12}, {350, 350}, {351, 350}}) {
        data.SetNumberOfBioPeaks(given);
        int n = -1;
        data.GetBioPeakInfo(n);
        EXPECT_EQ(n, stored) << given;
    }
}

TEST(CMSnDataSettings, SecondAnalysisReplacesExperimentsAndTimeWindowButKeepsMassWindow) {
    CMSnData data;
    data.SetMassWindow(400.0, 800.0);
    data.SetTimeWindow(1.0, 2.0);
    // The cast selects the overload taking an open file. Even with a null file, the call must
    // create the experiment list.
    data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 3.0, 4.0);
    CMSnExperiment* first = A::Experiments(data);
    ASSERT_NE(first, nullptr);
    auto* record = new MSnExperimentInfo;
    record->nMSOrder = 2;
    // Leaves a mark in the first list. The size of 0 after the second call proves a fresh list,
    // which comparing pointers could not, since a new object may get the old address.
    first->AddExperiment(record, new MSnSpectraInfo{1.0, 1});
    data.SetAnalysisInfo(CString(L"/tmp/run.mzML"), 0.25f, 1, 0.0, 0.0);
    ASSERT_NE(A::Experiments(data), nullptr);
    EXPECT_EQ(A::Experiments(data)->GetSize(), 0);
    EXPECT_DOUBLE_EQ(A::Experiments(data)->GetTolerance(), 0.25);
    // Zeros replace the earlier 3.0 and 4.0 and are not taken as "keep the window". The mass
    // window is no argument of SetAnalysisInfo and stays at 400.
    EXPECT_EQ(A::Start(data), 0.0);
    EXPECT_EQ(A::End(data), 0.0);
    EXPECT_EQ(A::Low(data), 400.0);
    EXPECT_EQ(A::Path(data), L"/tmp/run.mzML");
}

TEST(CMSnDataSettings, ResetForgetsTheLastSpectrum) {
    CMSnData data;
    A::Filter(data) = L"CMP ms2 1.00 [1.00-2.00]";
    data.SetNumberOfBioPeaks(4);
    data.ResetMSnValues();
    int n = -1;
    data.GetBioPeakInfo(n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(A::Filter(data).IsEmpty());
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumNone);
}

TEST(CMSnDataQueries, ProcessingFiltersAreCopiedOnlyWhenThereAreSome) {
    CMSnData data;
    CStringArray out;
    out.Add(L"kept");
    data.GetProcessingFilters(&out);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0], L"kept");
    A::Filters(data).Add(L"Average spectrum MS2 445.12 (3-10)");
    data.GetProcessingFilters(&out);
    // Still one entry: a non-empty source replaces what the target held and does not append to it.
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0], L"Average spectrum MS2 445.12 (3-10)");
    // The form without an argument hands out the object's own array, not a copy.
    EXPECT_EQ(data.GetProcessingFilters(), &A::Filters(data));
}
