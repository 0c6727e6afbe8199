/*
 * Forwards each scan step and scan read to the base stream and reports it to the shared
 * StageProgress.
 */
#include "session/CountingStream.h"

namespace msnav::session {

CountingStream::CountingStream(const CVirtualMS& over, std::shared_ptr<StageProgress> progress)
    : CVirtualMS(over, 0), m_progress(std::move(progress)) {}

int CountingStream::GetNextScanIndex(int scan, const CFilter* pFilter) const {
    m_progress->ScanWalked();
    return CVirtualMS::GetNextScanIndex(scan, pFilter);
}

CRawScan* CountingStream::GetScan(int scan) const {
    CRawScan* read = CVirtualMS::GetScan(scan);
    // Counted after the read, so a GetScan that throws adds nothing to the count.
    m_progress->ScanRead();
    return read;
}

void CountScans(CRawfile& file, std::shared_ptr<StageProgress> progress) {
    file.SetVirtualMS(std::make_unique<CountingStream>(*file.GetVirtualMS(), std::move(progress)));
}

} // namespace msnav::session
