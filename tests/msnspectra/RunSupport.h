// Runs written with the run builder and opened through the raw-file library, for the spectrum tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/MSnTypes.h"
#include "msnspectra/ScanWindow.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

namespace spectratest {

// A run on disk, open for reading; removed again at the end.
class OpenRun {
public:
    OpenRun(const fixtures::RunSpec& spec, const std::string& name) : m_path(fixtures::TempPath(name)) {
        EXPECT_TRUE(fixtures::WriteRun(spec, m_path)) << m_path;
        m_file = std::make_unique<CRawfile>(CString(m_path.c_str()), 0);
        EXPECT_EQ(m_file->GetOpenError(), 0) << m_path;
    }
    ~OpenRun() {
        m_file.reset();
        std::remove(m_path.c_str());
    }
    OpenRun(const OpenRun&) = delete;
    OpenRun& operator=(const OpenRun&) = delete;

    CRawfile* File() { return m_file.get(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<CRawfile> m_file;
};

// An MS2 scan of the given time and peaks; the scan window gives the index entry's mass limits.
inline fixtures::ScanSpec Ms2(double time, std::vector<fixtures::Peak> peaks, double low = 80.0,
                              double high = 2000.0, bool profile = false, double precursor = 445.12) {
    fixtures::ScanSpec scan;
    scan.msOrder = 2;
    scan.time = time;
    scan.chain = {precursor};
    scan.peaks = std::move(peaks);
    scan.lowMz = low;
    scan.highMz = high;
    scan.profile = profile;
    return scan;
}

inline fixtures::ScanSpec Ms1(double time) {
    fixtures::ScanSpec scan;
    scan.msOrder = 1;
    scan.time = time;
    scan.peaks = {{445.12, 1000.0}, {600.0, 500.0}};
    return scan;
}

// The peaks of a spectrum as (mass, intensity).
inline std::vector<std::pair<double, double>> Peaks(const CRawScan& scan) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < scan.GetNumPeaks(); ++i)
        out.push_back({scan.GetPeaks()[i].dMass, scan.GetPeaks()[i].dIntensity});
    return out;
}

// A parameter record prepared as callers prepare it before a series of computations, as the
// retrieval and the total composite with a window prepare their own.
inline MSnParameters FreshParameters(bool useWindow = false, double start = 0.0, double end = 0.0) {
    return msnav::spectra::FreshParameters(useWindow, start, end);
}

inline void ExpectPeaks(const CRawScan& scan, const std::vector<std::pair<double, double>>& expected,
                        const std::string& what = "") {
    const auto actual = Peaks(scan);
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << what << " peak " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << what << " peak " << i;
    }
}

} // namespace spectratest
