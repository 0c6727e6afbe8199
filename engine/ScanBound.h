// The highest scan number an experiment's scan list holds, kept up to date as the list grows.
#pragma once

#include <climits>

class CMSnSpectra;
struct MSnExperimentInfo;
struct MSnSpectraInfo;

namespace msnav {

// Answers CMSnSpectra::HasScan for an experiment without reading its whole list when the scan's number
// lies above every number the list holds, which is every scan of a discovery walk (scan numbers only
// grow). Other scans fall back to the list's own search. Lists are only ever appended to; one that
// shrank, or a different experiment at the same place, is read again.
class ScanBound {
public:
    bool Holds(const MSnExperimentInfo& experiment, const MSnSpectraInfo& scan);

private:
    void Sync(const MSnExperimentInfo& experiment);

    const MSnExperimentInfo* m_owner = nullptr;
    int m_synced = 0;
    int m_highest = INT_MIN;
};

} // namespace msnav
