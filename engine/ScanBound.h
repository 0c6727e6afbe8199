// Whether an experiment's scan list holds a scan, kept up to date as the list grows.
#pragma once

#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

class CMSnSpectra;
struct MSnExperimentInfo;
struct MSnSpectraInfo;

namespace msnav {

// Answers CMSnSpectra::HasScan for an experiment without reading its whole list. A scan numbered above
// every number the list holds is new, which is every scan of a walk in ascending order (the usual
// stream). Other scans (a stream that answers in another order, or names a scan again) are looked up by
// number in a table made the first time one is asked about. Lists are only ever appended to; one that
// shrank, or a different experiment at the same place, is read again.
class ScanBound {
public:
    bool Holds(const MSnExperimentInfo& experiment, const MSnSpectraInfo& scan);

private:
    void Sync(const MSnExperimentInfo& experiment);

    const MSnExperimentInfo* m_owner = nullptr;
    int m_synced = 0;
    int m_highest = INT_MIN;
    bool m_tabled = false;
    // Made only once a scan is asked about out of order: most experiments never need it, and an
    // empty table held by value cost more than the rest of the bound.
    std::unique_ptr<std::unordered_map<int, std::vector<double>>> m_timesByScan;
};

} // namespace msnav
