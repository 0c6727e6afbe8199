// The bare backend pass over a run, as the yardstick of the raw-file layer's own cost: the same work
// done straight on the backend, without building any record of ours.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace bench {

class BareRun {
public:
    explicit BareRun(const std::string& path); // opens the run (the backend builds its own index)
    ~BareRun();
    std::size_t Size() const;
    // Has the backend parse every spectrum's header (nothing read from it); returns a checksum.
    double ReadHeaders() const;
    // Decodes the peaks of spectrum index; returns the sum of the intensities.
    double ReadPeaks(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace bench
