// The scan event of an exported composite.
#include "export/CompositeEvent.h"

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

} // namespace msnav::exporting
