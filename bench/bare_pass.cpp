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

// The least a reader must do: have the backend parse every spectrum's header once.
double BareRun::ReadHeaders() const {
    const pm::SpectrumList& list = *m_impl->file.run.spectrumListPtr;
    double sum = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        pm::SpectrumPtr s = list.spectrum(i, false);
        sum += (double)(s->cvParams.size() + s->precursors.size() + s->defaultArrayLength);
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
