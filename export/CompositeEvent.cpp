// The scan event of an exported composite.
#include "export/CompositeEvent.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

#include "msnspectra/FilterTexts.h"
#include "rawfile/rawfile.h"

namespace msnav::exporting {

void SetEventFromFilter(const CString& strFilter, CScanEvent& event) {
    msnav::filters::FilterTextInfo info = msnav::filters::ReadFilterText(strFilter);
    event.m_cPolarity = info.bNegative ? 0 : 1;
    event.m_cDataType = info.bProfile ? 1 : 0;
    if (!info.HasChain())
        return;
    event.m_cMSOrder = (signed char)info.nMSOrder;
    // The count comes before the masses, which are stored by index: order 3 gives two reactions,
    // at indexes 0 and 1.
    event.NumReactions(info.nMSOrder - 1);
    for (int i = 0; i < info.nMSOrder - 1; ++i)
        event.Reaction(i).SetPrecursorMass(info.dPrecursorMass[i]);
}

bool CompositeIsProfile(const CRawScan& composite, const CVirtualMS* stream) {
    const std::vector<int> sources = composite.GetSourceScans();
    if (stream == nullptr || sources.empty())
        return composite.IsProfile();
    // A sum holds its first member's entry (and after an export the export's code), which says nothing
    // of the others: profile points added to centroid peaks are peaks, so the sum is profile only when
    // every source scan is.
    return std::all_of(sources.begin(), sources.end(), [&](int number) {
        const ScanIndexEntry entry = stream->GetScanIndex(number);
        if (entry.nDataType == kDataTypeProfile || entry.nDataType == kDataTypeCentroid)
            return entry.nDataType == kDataTypeProfile;
        return stream->GetScanEvent(entry).m_cDataType == 1; // an exported composite says it here
    });
}

void WidenToFilterRange(const CString& strFilter, double& low, double& high) {
    // The last bracket is taken, so an earlier one in the text is passed over; with none, rfind's
    // npos becomes -1 and the bounds stay as they are.
    const int open = (int)strFilter.str().rfind(L'[');
    if (open < 0)
        return;
    double filterLow = 0.0, filterHigh = 0.0;
    if (std::swscanf(static_cast<const wchar_t*>(strFilter) + open, L"[%lf-%lf]", &filterLow, &filterHigh) !=
            2 ||
        !std::isfinite(filterLow) || !std::isfinite(filterHigh) || filterLow > filterHigh)
        return;
    // The range can only grow: bounds of 300 and 1500 with "[250.00-1400.00]" become 250 and 1500.
    low = std::min(low, filterLow);
    high = std::max(high, filterHigh);
}

void SetStagesFromSources(const CVirtualMS& stream, const std::vector<int>& sourceScans, CScanEvent& event) {
    std::vector<double> chain;
    for (int i = 0; i < event.NumReactions(); ++i)
        chain.push_back(event.Reaction(i).GetPrecursorMass());
    const RawfileMemberFacts facts = RawfileAgreedFacts(stream, sourceScans, chain);
    for (int i = 0; i < event.NumReactions(); ++i) {
        const CMSReaction& agreed = facts.stages[(std::size_t)i];
        CMSReaction& stage = event.Reaction(i);
        stage.SetPrecursorMass(agreed.GetPrecursorMass());
        stage.SetCharge(agreed.GetCharge());
        if (facts.scansWithStage[(std::size_t)i] > 0) {
            stage.m_strActivation = agreed.m_strActivation;
            stage.SetEnergy(agreed.GetEnergy());
        }
    }
}

} // namespace msnav::exporting
