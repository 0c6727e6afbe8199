// The backend is used here directly, and only here outside the raw-file library: it is what the
// benchmarks compare the layer against.
#include "bench/bare_pass.h"

#include "pwiz/data/msdata/DefaultReaderList.hpp"
#include "pwiz/data/msdata/MSDataFile.hpp"

namespace bench {

namespace pm = pwiz::msdata;

struct BareRun::Impl {
    explicit Impl(const std::string& path) : reader(), file(path, &reader) {}
    pm::Reader_mzML reader;
    pm::MSDataFile file;
};

BareRun::BareRun(const std::string& path) : m_impl(std::make_unique<Impl>(path)) {}
BareRun::~BareRun() = default;

std::size_t BareRun::Size() const {
    return m_impl->file.run.spectrumListPtr->size();
}

double BareRun::ReadHeaders() const {
    const pm::SpectrumList& list = *m_impl->file.run.spectrumListPtr;
    double sum = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        pm::SpectrumPtr s = list.spectrum(i, false);
        sum += s->cvParam(pwiz::cv::MS_ms_level).valueAs<int>();
        if (!s->scanList.scans.empty())
            sum += s->scanList.scans.front().cvParam(pwiz::cv::MS_scan_start_time).timeInSeconds();
        for (const pm::Precursor& p : s->precursors)
            sum += p.isolationWindow.cvParam(pwiz::cv::MS_isolation_window_target_m_z).valueAs<double>();
    }
    return sum;
}

double BareRun::ReadPeaks(std::size_t index) const {
    pm::SpectrumPtr s = m_impl->file.run.spectrumListPtr->spectrum(index, true);
    double sum = 0.0;
    for (double v : s->getIntensityArray()->data)
        sum += v;
    return sum + s->getMZArray()->data.size();
}

} // namespace bench
