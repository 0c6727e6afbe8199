// Selection parsing: a tree item's label read back into the kind of spectrum and its numbers.
#include <cwchar>
#include <memory>

#include "engine/MSnData.h"
#include "msnspectra/SelectionSearch.h"
#include "tree/Labels.h"
#include "tree/TreeCaches.h"

using namespace msnav::labels;
using msnav::selection::FindCorrespondingItem;
using msnav::selection::FindItemByLabel;
using msnav::selection::IsProvisionalAverage;
using msnav::selection::LastStageMass;
using msnav::selection::ListFollowingScans;
using msnav::selection::ReadOrderAndMasses;
using msnav::selection::ReadSingleLabel;

namespace {

// The item with the selected label, found in the tree in which the scan items of an average can be
// read: the host's tree while it shows scan items, else a hidden one with every scan item, destroyed
// with this object.
//
// Labels name their item, except the provisional average label that several groups may keep: that one
// is resolved to the selected item itself, or to the item at its place in the hidden tree, so that
// each group's average lists its own scans.
class LabelSearch {
public:
    LabelSearch(msnav::LabelIndex& index, CTreeCtrl* pHostTree, HTREEITEM hSelected, CTreeCtrl* pHidden,
                const CString& label)
        : m_hidden(pHidden), m_tree(pHidden ? pHidden : pHostTree) {
        if (m_tree != nullptr && IsProvisionalAverage(label))
            m_match = pHidden ? FindCorrespondingItem(*pHostTree, hSelected, *pHidden) : hSelected;
        if (m_tree != nullptr && m_match == nullptr)
            m_match = FindItemByLabel(index, *m_tree, label);
        if (m_match != nullptr)
            m_text = m_tree->GetItemText(m_match);
    }
    bool Found() const { return m_match != nullptr; }
    const CString& Text() const { return m_text; }
    void ListScans(CMSnSpectra* pList) const { ListFollowingScans(*m_tree, m_match, pList); }

private:
    std::unique_ptr<CTreeCtrl> m_hidden;
    const CTreeCtrl* m_tree;
    HTREEITEM m_match = nullptr;
    CString m_text;
};

} // namespace

MSnSpectrumType CMSnData::ParseSelectedForScans(HTREEITEM hItem, double* const pdMasses) {
    if (m_pTree == nullptr)
        return MSnSpectrumNone;
    int order = 0;
    ReadOrderAndMasses(m_pTree->GetItemText(hItem), kCompositeScan, order, pdMasses);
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

    const LabelSearch search(TreeCaches().labels, m_pTree, hItem,
                             m_bIncludeSingleScan ? nullptr : CreateTemporaryTreeControl(true), label);
    if (!search.Found())
        return MSnSpectrumNone;
    const CString& text = search.Text();
    if (StartsWith(text, kAverage)) {
        search.ListScans(pList);
        return MSnSpectrumAverage;
    }
    if (StartsWith(text, kTotalComposite)) {
        std::swscanf(text, kTotalCompositeScan, &pdMasses[0]);
        return MSnSpectrumTotalComposite;
    }
    int order = 0;
    if (StartsWith(text, kComposite)) {
        ReadOrderAndMasses(text, kCompositeScan, order, pdMasses);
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

    const LabelSearch search(TreeCaches().labels, m_pTree, hItem,
                             m_bIncludeSingleScan ? nullptr : CreateTemporaryTreeControl(true), label);
    if (!search.Found())
        return MSnSpectrumNone;
    const CString& text = search.Text();
    if (StartsWith(text, kPrecursor) || StartsWith(text, kComposite))
        return MSnSpectrumNone;
    if (StartsWith(text, kAverage)) {
        int order = 0;
        double m[kMaxLabelMasses] = {};
        ReadOrderAndMasses(text, kAverageScan, order, m);
        // As for single spectra, an order outside 2 to 10 gives the mass 0.0.
        if (pdMass != nullptr)
            *pdMass = LastStageMass(m, order);
        if (pnOrder != nullptr)
            *pnOrder = order;
        search.ListScans(pList);
    }
    return MSnSpectrumScanList;
}
