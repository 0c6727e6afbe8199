// Turns the spectrum headers of a run into its run header and scan index.
#include <algorithm>
#include <cwchar>

#include "reader_spectrum.h"

namespace rawfile {
namespace {

// Builds a run's data from its spectrum headers: a scan index in ascending order, then the header
// values summed up from it. BuildRunData takes over the peak source, resolves the stage chains of
// the spectra together, and has MakeRecord turn each spectrum and its chain into a record. Sorting
// and removing duplicates come before the first and last scan are read off the ends of the list.
// RunData::Find depends on the same order for its binary search.
void CopyText(wchar_t (&target)[100], const std::string& text) {
    std::wstring wide = CString(text.c_str()).str();
    // At most 99 characters are copied, which leaves the last of the 100 places for the
    // terminator; longer text is cut.
    std::size_t n = std::min<std::size_t>(wide.size(), 99);
    std::wmemcpy(target, wide.data(), n);
    target[n] = L'\0';
}

ScanRecord MakeRecord(const SpectrumHeader& s, const std::vector<Stage>& chain, int scanNumber,
                      std::size_t fileIndex) {
    ScanRecord record;
    record.fileIndex = fileIndex;
    // Values the header states win, and the filter text is only the fallback. The blanks around
    // "p" keep a letter inside a word from matching. With neither source the scan counts as
    // centroid and positive.
    bool profile = s.typeKnown ? s.profile : s.filter.find(" p ") != std::string::npos;
    bool negative = s.polarityKnown ? s.negative : (!s.filter.empty() && s.filter[0] == '-');
    int order = MsOrderOf(s);

    ScanIndexEntry& e = record.entry;
    e.nScanNumber = scanNumber;
    e.nDataType = profile ? kDataTypeProfile : kDataTypeCentroid;
    // Clamped before the cast, so that a length beyond 32 bits becomes the maximum instead of
    // wrapping.
    e.nNumPackets = (std::int32_t)std::clamp<long>(s.arrayLength, 0, 0x7fffffff);
    e.dStartTime = s.minutes;
    e.dTIC = s.tic;
    e.dBasePeakIntensity = s.basePeakIntensity;
    e.dBasePeakMass = s.basePeakMz;
    // The scan window where the run gives one, else the observed range.
    bool window = Known(s.windowLow) && Known(s.windowHigh);
    // Both ends come from the same source: a window with only one known end is ignored as a whole.
    double low = window ? s.windowLow : s.observedLow;
    double high = window ? s.windowHigh : s.observedHigh;
    e.dLowMass = Known(low) ? low : 0.0;
    e.dHighMass = Known(high) ? high : 0.0;

    CScanEvent& ev = record.event;
    ev.m_cMSOrder = (signed char)std::clamp(order, 0, 127);
    ev.m_cPolarity = negative ? 0 : 1;
    ev.m_cDataType = profile ? 1 : 0;
    // The count has to be set first, because Reaction throws for an index at or past it; the same
    // holds for NumMassRanges and Range below.
    ev.NumReactions((int)chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        CMSReaction& r = ev.Reaction((int)i);
        r.m_dPrecursorMass = chain[i].mass;
        r.m_dEnergy = chain[i].energy;
        r.m_strActivation = CString(chain[i].activation.c_str());
    }
    // The index entry shows an unknown end as 0, but the event gets a range only when both ends
    // are known.
    if (Known(low) && Known(high)) {
        ev.NumMassRanges(1);
        ev.Range(0).Set(low, high);
    }
    record.filter = s.filter.empty() ? WriteFilter(negative, profile, order, chain, low, high) : s.filter;
    return record;
}

} // namespace

const ScanRecord* RunData::Find(int scanNumber) const {
    // lower_bound stops at the first number not below the one sought, so equality is still to be
    // checked: with scans 1, 3 and 5, a search for 4 lands on 5 and gives null. The pointer refers
    // into scans and lasts only while that vector is unchanged.
    auto it = std::lower_bound(scans.begin(), scans.end(), scanNumber,
                               [](const ScanRecord& r, int n) { return r.entry.nScanNumber < n; });
    return it != scans.end() && it->entry.nScanNumber == scanNumber ? &*it : nullptr;
}

std::shared_ptr<RunData> BuildRunData(const std::vector<SpectrumHeader>& spectra, const RunInfo& info,
                                      std::unique_ptr<PeakSource> peaks) {
    auto run = std::make_shared<RunData>();
    run->peaks = std::move(peaks);
    std::vector<std::vector<Stage>> chains = ResolveChains(spectra);
    run->scans.reserve(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        long number = ScanNumberFromId(spectra[i].id);
        // Without a number in the id, the position counted from 1 stands in. It can equal another
        // spectrum's real number, and then the earlier of the two in the file is kept.
        if (number < 0)
            number = (long)std::min<std::size_t>(i + 1, 0x7fffffff);
        run->scans.push_back(MakeRecord(spectra[i], chains[i], (int)number, i));
    }
    // The chains are in the records now; released before the sort, whose buffer comes on top.
    std::vector<std::vector<Stage>>().swap(chains);
    // Ascending scan numbers, one scan per number: the first spectrum in the file keeps it. Runs are
    // nearly always in order already, and then the sort's buffer (half the records) is not needed.
    const auto byNumber = [](const ScanRecord& a, const ScanRecord& b) {
        return a.entry.nScanNumber < b.entry.nScanNumber;
    };
    if (!std::is_sorted(run->scans.begin(), run->scans.end(), byNumber))
        std::stable_sort(run->scans.begin(), run->scans.end(), byNumber);
    // unique keeps the first of equal neighbours, which is the earliest in the file only because
    // the sort is stable. fileIndex still holds the original position, so it may skip values after
    // this.
    run->scans.erase(std::unique(run->scans.begin(), run->scans.end(),
                                 [](const ScanRecord& a, const ScanRecord& b) {
                                     return a.entry.nScanNumber == b.entry.nScanNumber;
                                 }),
                     run->scans.end());

    runheader& h = run->header;
    if (!run->scans.empty()) {
        h.nFirstScan = run->scans.front().entry.nScanNumber;
        h.nLastScan = run->scans.back().entry.nScanNumber;
        bool anyMass = false, anyTime = false;
        for (const ScanRecord& r : run->scans) {
            const ScanIndexEntry& e = r.entry;
            // A record whose high mass is unknown holds 0 there; it is left out so that its zeros
            // do not widen the run's range.
            if (e.dHighMass > 0.0) {
                h.dLowMass = anyMass ? std::min(h.dLowMass, e.dLowMass) : e.dLowMass;
                h.dHighMass = anyMass ? std::max(h.dHighMass, e.dHighMass) : e.dHighMass;
                anyMass = true;
            }
            h.dStartTime = anyTime ? std::min(h.dStartTime, e.dStartTime) : e.dStartTime;
            // The end time is the latest start time of a scan, not the time at which that scan
            // finished.
            h.dEndTime = anyTime ? std::max(h.dEndTime, e.dStartTime) : e.dStartTime;
            anyTime = true;
        }
    }
    h.dMassResolution = Known(info.massResolution) && info.massResolution > 0.0 ? info.massResolution : 0.5;
    CopyText(h.szInstrumentDescriptor, info.instrumentModel);
    CopyText(h.szAcquisitionDate, info.startTimeStamp);
    // Runs once the scans are final, and the count below is taken from the log it leaves in the
    // run.
    BuildStatusLog(spectra, *run);
    h.nStatusLogCount = (std::int32_t)run->statusLog.size();
    return run;
}

} // namespace rawfile
