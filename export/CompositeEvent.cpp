// The scan event of an exported composite.
#include "export/CompositeEvent.h"

#include <cwchar>

#include "rawfile/rawfile.h"

namespace msnav::exporting {

namespace {

struct CompositeChain {
    int nOrder = 0;
    double dMasses[9] = {};
    bool bRead = false;
};

// The composite head "CMP ms%d" (also inside "TCMP") and up to nine masses after it, read from the
// first "CMP" up to the first "[" that follows it.
CompositeChain ReadCompositeChain(const CString& strFilter) {
    CompositeChain chain;
    int nHead = strFilter.Find(L"CMP");
    if (nHead < 0)
        return chain;
    int nRange = strFilter.Find(L'[', nHead);
    CString strPart = nRange < 0 ? strFilter.Mid(nHead) : strFilter.Mid(nHead, nRange - nHead);
    double* m = chain.dMasses;
    chain.bRead = std::swscanf(strPart, L"CMP ms%d %lf %lf %lf %lf %lf %lf %lf %lf %lf", &chain.nOrder, &m[0],
                               &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]) >= 1;
    return chain;
}

} // namespace

void SetEventFromFilter(const CString& strFilter, CScanEvent& event) {
    event.m_cPolarity = strFilter.Find(L" - ") >= 0 ? 0 : 1;
    event.m_cDataType = strFilter.Find(L" p ") >= 0 ? 1 : 0;
    CompositeChain chain = ReadCompositeChain(strFilter);
    if (!chain.bRead || chain.nOrder < 2 || chain.nOrder > 10)
        return;
    event.m_cMSOrder = (signed char)chain.nOrder;
    event.NumReactions(chain.nOrder - 1);
    for (int i = 0; i < chain.nOrder - 1; ++i)
        event.Reaction(i).SetPrecursorMass(chain.dMasses[i]);
}

} // namespace msnav::exporting
