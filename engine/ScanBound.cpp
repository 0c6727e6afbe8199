/*
 * Holds first has Sync read the list entries appended since the last call, then rules out numbers
 * above the highest held, and only then searches times by scan number. Both rely on m_synced, the
 * count of entries already read.
 */
#include "engine/ScanBound.h"

#include "engine/MSnExperiment.h"

namespace msnav {

void ScanBound::Sync(const MSnExperimentInfo& experiment) {
    const CMSnSpectra& list = experiment.Spectra;
    // A shorter list invalidates that count, so the highest number and the table go with it.
    if (m_owner != &experiment || list.GetSize() < m_synced) {
        m_owner = &experiment;
        m_synced = 0;
        m_highest = INT_MIN;
        m_tabled = false;
        m_timesByScan.reset();
    }
    for (; m_synced < list.GetSize(); ++m_synced) {
        const MSnSpectraInfo* held = list.GetAt(m_synced);
        if (held == nullptr)
            continue;
        if (held->nScanNumber > m_highest)
            m_highest = held->nScanNumber;
        if (m_tabled)
            (*m_timesByScan)[held->nScanNumber].push_back(held->dRetentionTime);
    }
}

bool ScanBound::Holds(const MSnExperimentInfo& experiment, const MSnSpectraInfo& scan) {
    Sync(experiment);
    // With scans 5 and 9 held, 12 ends here, while 7 needs the table.
    if (m_synced == 0 || scan.nScanNumber > m_highest)
        return false;
    if (!m_tabled) {
        // Made once, from the whole list, then kept up to date by Sync.
        m_tabled = true;
        m_timesByScan = std::make_unique<std::unordered_map<int, std::vector<double>>>();
        // Rewinding lets Sync file the entries it read before the table existed.
        m_synced = 0;
        m_highest = INT_MIN;
        Sync(experiment);
    }
    const auto found = m_timesByScan->find(scan.nScanNumber);
    if (found == m_timesByScan->end())
        return false;
    // The same test as HasScan: number and time both equal.
    for (double time : found->second)
        if (time == scan.dRetentionTime)
            return true;
    return false;
}

} // namespace msnav
