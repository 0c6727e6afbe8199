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
    event.NumReactions(info.nMSOrder - 1);
    for (int i = 0; i < info.nMSOrder - 1; ++i)
        event.Reaction(i).SetPrecursorMass(info.dPrecursorMass[i]);
}

bool CompositeIsProfile(const CRawScan& composite, const CVirtualMS* stream) {
    const ScanIndexEntry* entry = composite.GetScanIndexEntry();
    const std::vector<int> sources = composite.GetSourceScans();
    if (entry == nullptr || entry->nDataType != kDataTypeComposite || stream == nullptr || sources.empty())
        return composite.IsProfile();
    return std::all_of(sources.begin(), sources.end(), [&](int number) {
        return IsProfileScan(stream->GetScanIndex(number).nDataType) != 0;
    });
}

void WidenToFilterRange(const CString& strFilter, double& low, double& high) {
    const int open = (int)strFilter.str().rfind(L'[');
    if (open < 0)
        return;
    double filterLow = 0.0, filterHigh = 0.0;
    if (std::swscanf(static_cast<const wchar_t*>(strFilter) + open, L"[%lf-%lf]", &filterLow, &filterHigh) !=
            2 ||
        !std::isfinite(filterLow) || !std::isfinite(filterHigh) || filterLow > filterHigh)
        return;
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
        stage.SetPrecursorMass(agreed.GetExactMass());
        stage.SetExactMass(agreed.GetExactMass());
        stage.SetCharge(agreed.GetCharge());
        if (facts.scansWithStage[(std::size_t)i] > 0) {
            stage.m_strActivation = agreed.m_strActivation;
            stage.SetEnergy(agreed.GetEnergy());
        }
    }
}

} // namespace msnav::exporting
