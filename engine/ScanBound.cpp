#include "engine/ScanBound.h"

#include "engine/MSnExperiment.h"

namespace msnav {

void ScanBound::Sync(const MSnExperimentInfo& experiment) {
    const CMSnSpectra& list = experiment.Spectra;
    if (m_owner != &experiment || list.GetSize() < m_synced) {
        m_owner = &experiment;
        m_synced = 0;
        m_highest = INT_MIN;
    }
    for (; m_synced < list.GetSize(); ++m_synced)
        if (const MSnSpectraInfo* held = list.GetAt(m_synced);
            held != nullptr && held->nScanNumber > m_highest)
            m_highest = held->nScanNumber;
}

bool ScanBound::Holds(const MSnExperimentInfo& experiment, const MSnSpectraInfo& scan) {
    Sync(experiment);
    if (m_synced == 0 || scan.nScanNumber > m_highest)
        return false;
    return experiment.Spectra.HasScan(&scan) != FALSE;
}

} // namespace msnav
