// Discovery: one walk over every scan of a run, grouping the MSn scans into experiments.
#include <algorithm>
#include <memory>

#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"

namespace {

// Closes, on every way out, a file that the walk opened itself; a file the host supplied stays open.
class OwnFileGuard {
public:
    explicit OwnFileGuard(CRawfile*& file) : m_file(file) {}
    ~OwnFileGuard() {
        if (m_owned) {
            delete m_file;
            m_file = nullptr;
        }
    }
    OwnFileGuard(const OwnFileGuard&) = delete;
    OwnFileGuard& operator=(const OwnFileGuard&) = delete;
    void Own(CRawfile* file) {
        m_file = file;
        m_owned = true;
    }

private:
    CRawfile*& m_file;
    bool m_owned = false;
};

// Whether the first precursor mass lies in the window, bounds inclusive. A scan that reports no
// precursor at all has no first precursor mass: it lies outside every window (and there is no reaction
// 0 to read).
bool FirstPrecursorWithin(const CScanEvent& event, double low, double high) {
    if (event.NumReactions() < 1)
        return false;
    const double mass = event.Reaction(0).GetPrecursorMass();
    return low <= mass && mass <= high;
}

bool HoldsLast(const CMSnSpectra& spectra, const MSnSpectraInfo* scan) {
    return spectra.GetSize() > 0 && spectra.GetAt(spectra.GetSize() - 1) == scan;
}

// Hands the scan to the first matching experiment, or makes it the first scan of a new one. A record
// that no list takes is freed: the new experiment record when an experiment matched, the scan when
// that experiment holds it already (a second walk over the same run), and both when the list runs out
// of memory on the way.
void GroupScan(CMSnExperiment& experiments, std::unique_ptr<MSnExperimentInfo> experiment,
               std::unique_ptr<MSnSpectraInfo> scan) {
    // One look-up: AddToExperiment takes the scan to the first matching experiment, or tells that
    // there is none.
    if (const int index = experiments.AddToExperiment(experiment.get(), scan.get()); index >= 0) {
        if (HoldsLast(experiments.GetAt(index)->Spectra, scan.get()))
            scan.release();
        return;
    }
    try {
        experiments.AddExperiment(experiment.get(), scan.get());
    } catch (...) {
        if (HoldsLast(experiment->Spectra, scan.get()))
            scan.release(); // the record that the list refused owns it now
        throw;
    }
    experiment.release();
    scan.release();
}

} // namespace

bool CMSnData::Search() {
    OwnFileGuard guard(m_pRawfile);
    if (m_strRawfileName.IsEmpty()) {
        if (m_pRawfile == nullptr)
            return false;
    } else if (m_pRawfile == nullptr) {
        guard.Own(new CRawfile(m_strRawfileName, 0));
        if (m_pRawfile->GetOpenError() != 0)
            return false;
    }
    CVirtualMS* stream = m_pRawfile->GetVirtualMS();
    if (stream == nullptr || m_pExperiments == nullptr)
        return false;

    const runheader& header = stream->GetRunHeader().RunHeader();
    if (m_dStartTime == 0.0)
        m_dStartTime = header.dStartTime;
    if (m_dEndTime == 0.0)
        m_dEndTime = header.dEndTime;
    m_dStartTime = std::max(m_dStartTime, header.dStartTime);
    m_dEndTime = std::min(m_dEndTime, header.dEndTime);
    const bool massWindow = m_dLowMass != 0.0 && m_dHighMass != 0.0;

    // The stream decides the order of the walk; the walk ends when it answers -1 or a scan beyond the
    // last. A stream that keeps naming scans it named before would never end, so the walk takes at most
    // twice as many steps as the run has scan numbers: a stream that names every scan once, in any
    // order, always ends by itself long before that.
    const long long range = std::max<long long>((long long)header.nLastScan - header.nFirstScan + 1, 1);
    const long long maxSteps = 2 * range + 1;
    long long steps = 0;
    for (int scan = header.nFirstScan;;) {
        const ScanIndexEntry entry = stream->GetScanIndex(scan);
        const CScanEvent event = stream->GetScanEvent(entry);
        const double time = entry.dStartTime;
        const int order = event.MSOrder();
        const int reactions = event.NumReactions();
        if (m_dStartTime <= time && time <= m_dEndTime && order >= 2 &&
            (!massWindow || FirstPrecursorWithin(event, m_dLowMass, m_dHighMass))) {
            auto experiment = std::make_unique<MSnExperimentInfo>();
            experiment->nMSOrder = (short)order;
            // The record holds twelve precursor masses; stages beyond the twelfth are not kept, and the
            // experiment is matched on the twelve it holds.
            for (int i = 0; i < std::min(reactions, kMaxPrecursors); ++i)
                experiment->dPrecursorMass[i] = event.Reaction(i).GetPrecursorMass();
            GroupScan(*m_pExperiments, std::move(experiment),
                      std::make_unique<MSnSpectraInfo>(MSnSpectraInfo{time, entry.nScanNumber}));
        }
        const int next = stream->GetNextScanIndex(scan, nullptr);
        // A scan named a second time matches its experiment again, which refuses it as a duplicate.
        if (next == -1 || next > header.nLastScan || ++steps >= maxSteps)
            break;
        scan = next;
    }
    return true;
}
