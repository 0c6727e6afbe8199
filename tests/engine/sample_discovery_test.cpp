// Discovery on the bundled sample run finds the experiments that examples/README.md lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"

namespace {

// The experiment list is a protected member of the engine; deriving from it is what lets the test
// read the result.
struct SampleEngine : CMSnData {
    CMSnExperiment* Experiments() { return m_pExperiments; }
};

// One row of the expected result. The chain holds order - 1 masses, so an MS4 row has three.
struct Expected {
    int order;
    std::vector<double> chain;
    std::vector<int> scans;
};

} // namespace

TEST(SampleDiscovery, FindsTheExperimentsTheSampleDescriptionLists) {
    const std::string path = std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML";
    CRawfile file(CString(path.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    SampleEngine engine;
    // The tolerance is the run's own resolution, and the two zero times leave the time window open
    // to the whole run.
    engine.SetAnalysisInfo(&file, (float)engine.GetAnalysisResolution(&file), 0, 0.0, 0.0);
    ASSERT_TRUE(engine.Search());
    const Expected expected[] = {
        {2, {445.12}, {5, 15, 25}},
        {3, {445.12, 300.10}, {6, 26, 36}},
        {4, {445.12, 300.10, 200.05}, {7, 27}},
        {2, {523.28}, {8, 17, 30}},
        {2, {788.90}, {10, 20, 32}},
        {3, {788.90, 650.40}, {11, 21, 33}},
        {4, {788.90, 650.40, 520.30}, {12, 34}},
        {2, {612.35}, {13, 22, 37, 38}},
        {3, {445.12, 356.18}, {16, 28}},
        {3, {523.28, 410.20}, {18, 31}},
        {2, {955.47}, {23}},
        {2, {1022.05}, {39}},
        {3, {1022.05, 701.33}, {40}},
    };
    CMSnExperiment* experiments = engine.Experiments();
    // Must be an ASSERT: the loop below indexes the table with the experiment's number and would
    // run past its end if more were found. Rows stand in order of discovery, which is the order of
    // their first scans: 5, 6, 7, 8, 10 and so on.
    ASSERT_EQ(experiments->GetSize(), (int)std::size(expected));
    for (int i = 0; i < experiments->GetSize(); ++i) {
        SCOPED_TRACE(i);
        const MSnExperimentInfo* e = experiments->GetAt(i);
        EXPECT_EQ(e->nMSOrder, expected[i].order);
        // Compares as many masses as the row lists; array entries beyond the chain are not looked
        // at.
        for (std::size_t k = 0; k < expected[i].chain.size(); ++k)
            EXPECT_DOUBLE_EQ(e->dPrecursorMass[k], expected[i].chain[k]);
        std::vector<int> scans;
        for (int s = 0; s < e->Spectra.GetSize(); ++s)
            scans.push_back(e->Spectra.GetAt(s)->nScanNumber);
        EXPECT_EQ(scans, expected[i].scans);
    }
}
