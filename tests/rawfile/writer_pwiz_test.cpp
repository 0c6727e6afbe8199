// Files the writer makes, read back through the reference mzML reader directly.
#include <gtest/gtest.h>

#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pwiz/data/msdata/MSDataFile.hpp>
#pragma GCC diagnostic pop

#include "tests/fixtures/RunBuilder.h"
#include "write_test_support.h"

using namespace pwiz::msdata;
using namespace pwiz::cv;

// Exports a negative profile MS3 scan and opens the file with ProteoWizard's MSDataFile instead of
// CRawfile, so that an error the writer shares with this library's reader would still show. The
// checks go down from the run to the spectrum, its precursors and peaks, and end at the status
// log. Sizes are asserted before elements are indexed.
TEST(WriterReadByReference, EveryFieldComesBack) {
    const std::string path = fixtures::TempPath("writer-pwiz.mzML");
    rawtest::OneScan scan;
    // Both values differ from the defaults of OneScan, so the negative and profile terms below
    // come from the scan's own settings.
    scan.polarity = 0;
    scan.dataType = 1;
    ASSERT_TRUE(rawtest::Export(path, scan).finished);

    MSDataFile file(path);
    ASSERT_TRUE(file.run.spectrumListPtr);
    ASSERT_EQ(file.run.spectrumListPtr->size(), 1u);
    EXPECT_EQ(file.run.userParam("instrument mass resolution").valueAs<double>(), 0.5);

    // The true asks for the binary arrays too; the peaks compared further down need them.
    SpectrumPtr spectrum = file.run.spectrumListPtr->spectrum(0, true);
    EXPECT_EQ(spectrum->id, "scan=1200");
    EXPECT_EQ(spectrum->cvParam(MS_ms_level).valueAs<int>(), 3);
    EXPECT_TRUE(spectrum->hasCVParam(MS_negative_scan));
    EXPECT_TRUE(spectrum->hasCVParam(MS_profile_spectrum));
    EXPECT_TRUE(spectrum->scanList.hasCVParam(MS_sum_of_spectra));
    ASSERT_EQ(spectrum->scanList.scans.size(), 1u);
    const Scan& s = spectrum->scanList.scans[0];
    // Start times are given in minutes: 13.0 must come back as 780 seconds.
    EXPECT_DOUBLE_EQ(s.cvParam(MS_scan_start_time).timeInSeconds(), 13.0 * 60.0);
    ASSERT_EQ(s.scanWindows.size(), 1u);
    EXPECT_EQ(s.scanWindows[0].cvParam(MS_scan_window_lower_limit).valueAs<double>(), 80.0);
    EXPECT_EQ(s.scanWindows[0].cvParam(MS_scan_window_upper_limit).valueAs<double>(), 1000.0);

    ASSERT_EQ(spectrum->precursors.size(), 2u);
    const double masses[] = {750.40, 520.25};
    for (int i = 0; i < 2; ++i) {
        const Precursor& p = spectrum->precursors[(size_t)i];
        EXPECT_EQ(p.isolationWindow.cvParam(MS_isolation_window_target_m_z).valueAs<double>(), masses[i]);
        // The first precursor was isolated at level 1 and the second at level 2, which together
        // lead to this MS3.
        EXPECT_EQ(p.isolationWindow.userParam("ms level").valueAs<int>(), i + 1);
        ASSERT_EQ(p.selectedIons.size(), 1u);
        EXPECT_EQ(p.selectedIons[0].cvParam(MS_selected_ion_m_z).valueAs<double>(), masses[i]);
    }

    std::vector<MZIntensityPair> peaks;
    spectrum->getMZIntensityPairs(peaks);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].mz, 100.0);
    EXPECT_EQ(peaks[0].intensity, 10.0);
    EXPECT_EQ(peaks[1].mz, 200.5);
    EXPECT_EQ(peaks[1].intensity, 20.0);

    ASSERT_TRUE(spectrum->dataProcessingPtr);
    EXPECT_EQ(spectrum->dataProcessingPtr->id, "status_log");
    ASSERT_EQ(spectrum->dataProcessingPtr->processingMethods.size(), 1u);
    const auto& params = spectrum->dataProcessingPtr->processingMethods[0].userParams;
    // One parameter for the log's time and one for each of the three rows: the blank row keeps its
    // place, so the filter row is at index 3.
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].name, "status log time");
    EXPECT_EQ(params[0].valueAs<float>(), 12.5f);
    EXPECT_EQ(params[1].name, "Source File Name :");
    EXPECT_EQ(params[1].value, "run.mzML");
    EXPECT_EQ(params[2].name, "");
    EXPECT_EQ(params[3].name, "Filter :");
    // The characters <, & and the quotes are special in XML and must come back as plain text.
    EXPECT_EQ(params[3].value, "a < b & \"c\"");
    std::filesystem::remove(path);
}
