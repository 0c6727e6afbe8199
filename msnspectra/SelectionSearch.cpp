/*
 * Reads tree labels back into numbers and finds items again, in the same tree or in a second one.
 * Fields that a label does not supply keep the caller's values, so callers initialise them first.
 * Most labels are looked up through the index; a provisional average label can repeat, so its item
 * is located by its path instead.
 */
#include "msnspectra/SelectionSearch.h"

#include <cwchar>
#include <vector>

#include "afx/treewalk.h"
#include "tree/Labels.h"

namespace msnav::selection {

using namespace msnav::labels;

void ReadOrderAndMasses(const CString& text, const wchar_t* format, int& nOrder, double* pdMasses) {
    double* m = pdMasses;
    // All nine addresses are passed whatever the order, so pdMasses must have room for nine
    // values.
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
    // Order 2 reads index 0 and order 10 reads index 8, the last of the nine.
    if (nOrder < 2 || nOrder - 2 >= kMaxLabelMasses)
        return 0.0;
    return pdMasses[nOrder - 2];
}

HTREEITEM FindItemByLabel(LabelIndex& index, const CTreeCtrl& tree, const CString& label) {
    return index.FirstItemWithLabel(tree,
                                    std::wstring_view(label.GetString(), (std::size_t)label.GetLength()));
}

bool IsProvisionalAverage(const CString& label) {
    int order = 0;
    CString provisional;
    if (!StartsWith(label, kAverage) || std::swscanf(label, kAverageOrderScan, &order) != 1)
        return false;
    // Writing the label anew from its order and comparing whole texts rejects an average label
    // that differs anywhere.
    provisional.Format(kAverageProvisionalFormat, order);
    return provisional == label;
}

namespace {

// Where an item stands among its siblings: its label, its item data, and how many earlier siblings
// carry both.
struct Step {
    CString label;
    DWORD_PTR data = 0;
    int occurrence = 0;
};

Step StepOf(const CTreeCtrl& tree, HTREEITEM item) {
    Step step{tree.GetItemText(item), tree.GetItemData(item), 0};
    for (HTREEITEM sibling = tree.GetPrevSiblingItem(item); sibling != nullptr;
         sibling = tree.GetPrevSiblingItem(sibling))
        if (tree.GetItemData(sibling) == step.data && tree.GetItemText(sibling) == step.label)
            ++step.occurrence;
    return step;
}

} // namespace

HTREEITEM FindCorrespondingItem(const CTreeCtrl& from, HTREEITEM item, const CTreeCtrl& in) {
    std::vector<Step> path;
    // Collected from the item up to the top level, hence walked in reverse below.
    for (HTREEITEM at = item; at != nullptr; at = from.GetParentItem(at))
        path.push_back(StepOf(from, at));
    HTREEITEM parent = TVI_ROOT;
    HTREEITEM found = nullptr;
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        found = nullptr;
        // Rises only on children that match both data and label: for occurrence 1 the first match
        // compares 0 and is passed over, the second compares 1 and is taken.
        int seen = 0;
        for (HTREEITEM child = in.GetChildItem(parent); child != nullptr;
             child = in.GetNextSiblingItem(child))
            if (in.GetItemData(child) == step->data && in.GetItemText(child) == step->label &&
                seen++ == step->occurrence) {
                found = child;
                break;
            }
        if (found == nullptr)
            return nullptr;
        parent = found;
    }
    return found;
}

void ListFollowingScans(const CTreeCtrl& tree, HTREEITEM hItem, CMSnSpectra* pList) {
    if (pList == nullptr)
        return; // a caller that gives no list learns only the kind of the item
    // Siblings that do not yield both a scan number and a time are skipped without ending the
    // walk.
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
