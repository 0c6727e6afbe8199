// The stream a host puts in front of a large run's own while stage lines are shown: it counts the
// steps of the walk over the scans and the scans read, for the lines to show, and changes nothing the
// run gives.
#pragma once

#include <memory>

#include "rawfile/rawfile.h"
#include "session/ProgressDisplay.h"

namespace msnav::session {

class CountingStream : public CVirtualMS {
public:
    CountingStream(const CVirtualMS& over, std::shared_ptr<StageProgress> progress);
    int GetNextScanIndex(int scan, const CFilter* pFilter) const override;
    CRawScan* GetScan(int scan) const override;

private:
    std::shared_ptr<StageProgress> m_progress;
};

// Puts a counting stream in front of the file's run; the counts go to progress.
void CountScans(CRawfile& file, std::shared_ptr<StageProgress> progress);

} // namespace msnav::session
