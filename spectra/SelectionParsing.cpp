// Selection parsing: a tree item's label read back into the kind of spectrum and its numbers.
#include <cwchar>
#include <memory>

#include "engine/MSnData.h"
#include "spectra/SelectionSearch.h"
#include "tree/Labels.h"

using namespace msnav::labels;
using msnav::selection::FindItemByLabel;
using msnav::selection::LastStageMass;
using msnav::selection::ListFollowingScans;
using msnav::selection::ReadSingleLabel;

namespace {

// The tree in which a label is looked up so that the scan items of an average can be read: the host's
// tree while it shows scan items, else a hidden one with every scan item, destroyed with this object.
class SearchTree {
public:
    SearchTree(CTreeCtrl* pHostTree, CTreeCtrl* pHidden)
        : m_hidden(pHidden), m_tree(pHidden ? pHidden : pHostTree) {}
    const CTreeCtrl* Get() const { return m_tree; }

private:
    std::unique_ptr<CTreeCtrl> m_hidden;
    const CTreeCtrl* m_tree;
};

} // namespace

MSnSpectrumType CMSnData::ParseSelectedForScans(HTREEITEM hItem, double* const pdMasses) {
    if (m_pTree == nullptr)
        return MSnSpectrumNone;
    int order = 0;
    double* m = pdMasses;
    std::swscanf(m_pTree->GetItemText(hItem), kCompositeScan, &order, &m[0], &m[1], &m[2], &m[3], &m[4],
                 &m[5], &m[6], &m[7], &m[8]);
    return MSnSpectrumComposite;
}

MSnSpectrumType CMSnData::ParseSelectedForScans(HTREEITEM hItem, int& nScan, double& dMass, int& nOrder) {
    if (m_pTree == nullptr)
        return MSnSpectrumNone;
    double masses[kMaxLabelMasses] = {};
    ReadSingleLabel(m_pTree->GetItemText(hItem), nOrder, masses, nScan);
    // An order outside 2 to 10 names no mass of the label: the mass is then 0.0, "none known".
    dMass = LastStageMass(masses, nOrder);
    return MSnSpectrumSingle;
}

MSnSpectrumType CMSnData::ParseSelectedForScans(HTREEITEM hItem, int& nScan, double* const pdMasses,
                                                CMSnSpectra* pList) {
    if (m_pTree == nullptr)
        return MSnSpectrumNone;
    const CString label = m_pTree->GetItemText(hItem);
    if (label.IsEmpty() || StartsWith(label, kPrecursor))
        return MSnSpectrumNone;

    SearchTree search(m_pTree, m_bIncludeSingleScan ? nullptr : CreateTemporaryTreeControl(true));
    if (search.Get() == nullptr)
        return MSnSpectrumNone;
    HTREEITEM match = FindItemByLabel(*search.Get(), label);
    if (match == nullptr)
        return MSnSpectrumNone;

    const CString text = search.Get()->GetItemText(match);
    if (StartsWith(text, kAverage)) {
        ListFollowingScans(*search.Get(), match, pList);
        return MSnSpectrumAverage;
    }
    if (StartsWith(text, kTotalComposite)) {
        std::swscanf(text, kTotalCompositeScan, &pdMasses[0]);
        return MSnSpectrumTotalComposite;
    }
    double* m = pdMasses;
    int order = 0;
    if (StartsWith(text, kComposite)) {
        std::swscanf(text, kCompositeScan, &order, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                     &m[8]);
        return MSnSpectrumComposite;
    }
    if (StartsWith(text, kSingle)) {
        ReadSingleLabel(text, order, pdMasses, nScan);
        return MSnSpectrumSingle;
    }
    double time = 0.0;
    std::swscanf(text, kScanScan, &nScan, &time);
    return MSnSpectrumSingle;
}

MSnSpectrumType CMSnData::ParseSelectedForScans(HTREEITEM hItem, CMSnSpectra* pList, double* pdMass,
                                                int* pnOrder) {
    if (m_pTree == nullptr)
        return MSnSpectrumNone;
    const CString label = m_pTree->GetItemText(hItem);
    if (label.IsEmpty())
        return MSnSpectrumNone;

    SearchTree search(m_pTree, m_bIncludeSingleScan ? nullptr : CreateTemporaryTreeControl(true));
    if (search.Get() == nullptr)
        return MSnSpectrumNone;
    HTREEITEM match = FindItemByLabel(*search.Get(), label);
    if (match == nullptr)
        return MSnSpectrumNone;

    const CString text = search.Get()->GetItemText(match);
    if (StartsWith(text, kPrecursor) || StartsWith(text, kComposite))
        return MSnSpectrumNone;
    if (StartsWith(text, kAverage)) {
        int order = 0;
        double m[kMaxLabelMasses] = {};
        std::swscanf(text, kAverageScan, &order, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                     &m[8]);
        // As for single spectra, an order outside 2 to 10 gives the mass 0.0.
        if (pdMass != nullptr)
            *pdMass = LastStageMass(m, order);
        if (pnOrder != nullptr)
            *pnOrder = order;
        ListFollowingScans(*search.Get(), match, pList);
    }
    return MSnSpectrumScanList;
}
