// The bundled sample run: valid, made by its generator, and holding the chains examples/README.md lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "reader_test_support.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/Files.h"

using readertest::Chain;
using ::testing::ElementsAreArray;

namespace {

// The source directory is a build-time macro, so the sample is found whatever directory the test
// is started from.
const std::string kSample = std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML";

using msnavtest::ReadWholeFile;

} // namespace

// The generator must be built first: it is run from the binary directory, and its output is
// compared with the stored sample byte for byte.
TEST(SampleRun, IsValidAndWhatItsGeneratorWrites) {
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(kSample, &message)) << message;
    std::string fresh = fixtures::TempPath("sample-regenerated.mzML");
    // The single quotes keep a temporary path with spaces in it as one shell argument.
    std::string command = std::string(MSNAV_BINARY_DIR) + "/bin/make_sample '" + fresh + "'";
    // Without a regenerated file the comparison below means nothing, so a failing command ends the
    // test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(ReadWholeFile(fresh) == ReadWholeFile(kSample))
        << "examples/sample.mzML is not what make_sample writes";
    std::remove(fresh.c_str());
    EXPECT_LT(ReadWholeFile(kSample).size(), 2u * 1024 * 1024);
}

TEST(SampleRun, HoldsTheChainsItWasBuiltToShow) {
    CRawfile file(CString(kSample.c_str()), 0);
    CVirtualMS* ms = file.GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    const runheader& h = ms->GetRunHeader().RunHeader();
    EXPECT_EQ(h.nFirstScan, 1);
    EXPECT_EQ(h.nLastScan, 42);
    EXPECT_DOUBLE_EQ(h.dStartTime, 12.0);
    EXPECT_DOUBLE_EQ(h.dEndTime, 16.97);
    EXPECT_DOUBLE_EQ(h.dMassResolution, 0.5);

    // Scan numbers of every MSn scan with its chain (README.md, "Scans").
    const std::map<int, std::vector<double>> chains = {
        {5, {445.12}},
        {6, {445.12, 300.10}},
        {7, {445.12, 300.10, 200.05}},
        {8, {523.28}},
        {10, {788.90}},
        {11, {788.90, 650.40}},
        {12, {788.90, 650.40, 520.30}},
        {13, {612.35}},
        {15, {445.12}},
        {16, {445.12, 356.18}},
        {17, {523.28}},
        {18, {523.28, 410.20}},
        {20, {788.90}},
        {21, {788.90, 650.40}},
        {22, {612.71}},
        {23, {955.47}},
        {25, {445.12}},
        {26, {445.12, 300.10}},
        {27, {445.12, 300.10, 200.05}},
        {28, {445.12, 356.18}},
        {30, {523.28}},
        {31, {523.28, 410.20}},
        {32, {788.90}},
        {33, {788.90, 650.40}},
        {34, {788.90, 650.40, 520.30}},
        {36, {445.12, 300.10}},
        {37, {612.35}},
        {38, {612.71}},
        {39, {1022.05}},
        {40, {1022.05, 701.33}},
    };
    // Counts the visited scans that have a chain. Without it, a listed scan that the loop never
    // reaches would go unnoticed.
    int msn = 0;
    // The walk goes by scan number and ends at -1; GetScanIndex turns the number into the index
    // GetScanEvent takes.
    for (int scan = h.nFirstScan; scan != -1; scan = ms->GetNextScanIndex(scan, nullptr)) {
        CScanEvent event = ms->GetScanEvent(ms->GetScanIndex(scan));
        auto it = chains.find(scan);
        if (it == chains.end()) {
            // A scan absent from the table, such as 1 or 9, has to be a survey scan.
            EXPECT_EQ(event.MSOrder(), 1) << scan;
            continue;
        }
        ++msn;
        // The order is one more than the number of precursors: scan 7 lists three, so it is MS4.
        EXPECT_EQ(event.MSOrder(), (int)it->second.size() + 1) << scan;
        EXPECT_THAT(Chain(*ms, scan), ElementsAreArray(it->second)) << scan;
        // The caller owns what GetScan returns; the pointer frees it on each round.
        std::unique_ptr<CRawScan> s(ms->GetScan(scan));
        EXPECT_GE(s->GetNumPeaks(), 200) << scan;
    }
    EXPECT_EQ(msn, (int)chains.size());
    std::unique_ptr<CRawScan> survey(ms->GetScan(1));
    EXPECT_GE(survey->GetNumPeaks(), 800);
}
