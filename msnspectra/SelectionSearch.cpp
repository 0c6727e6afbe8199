#include "msnspectra/SelectionSearch.h"

#include <cwchar>

#include "afx/treewalk.h"
#include "tree/Labels.h"

namespace msnav::selection {

using namespace msnav::labels;

void ReadOrderAndMasses(const CString& text, const wchar_t* format, int& nOrder, double* pdMasses) {
    double* m = pdMasses;
    std::swscanf(text, format, &nOrder, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]);
}

void ReadSingleLabel(const CString& label, int& nOrder, double* pdMasses, int& nScan) {
    const int p = label.Find(L'(');
    if (p < 0)
        return;
    ReadOrderAndMasses(label.Left(p - 1), kSingleScan, nOrder, pdMasses);
    std::swscanf(label.Mid(p), kSingleScanPart, &nScan);
}

double LastStageMass(const double* pdMasses, int nOrder) {
    if (nOrder < 2 || nOrder - 2 >= kMaxLabelMasses)
        return 0.0;
    return pdMasses[nOrder - 2];
}

HTREEITEM FindItemByLabel(const CTreeCtrl& tree, const CString& label) {
    return WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != label; });
}

void ListFollowingScans(const CTreeCtrl& tree, HTREEITEM hItem, CMSnSpectra* pList) {
    if (pList == nullptr)
        return; // a caller that gives no list learns only the kind of the item
    for (HTREEITEM sibling = tree.GetNextSiblingItem(hItem); sibling != nullptr;
         sibling = tree.GetNextSiblingItem(sibling)) {
        const CString text = tree.GetItemText(sibling);
        int scan = 0;
        double time = 0.0;
        if (!text.IsEmpty() && std::swscanf(text, kScanScan, &scan, &time) == 2)
            pList->Append(new MSnSpectraInfo{time, scan});
    }
}

} // namespace msnav::selection
