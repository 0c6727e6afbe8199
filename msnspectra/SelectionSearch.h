// Helpers of selection parsing shared with the composite walks: reading labels back into numbers.
#pragma once

#include "afx/string.h"
#include "afx/treectrl.h"
#include "engine/MSnExperiment.h"
#include "tree/LabelIndex.h"

namespace msnav::selection {

// Reads an MS order and up to nine masses with a label format of the form "... MS%d %lf,...,%lf".
// Fields that do not convert keep their values.
void ReadOrderAndMasses(const CString& text, const wchar_t* format, int& nOrder, double* pdMasses);

// Reads a single spectrum label: the part before the blank that precedes the first "(" with the
// single format (order and up to nine masses), the rest with "(%d)". Fields that do not convert keep
// their values; a label without "(" reads nothing.
void ReadSingleLabel(const CString& label, int& nOrder, double* pdMasses, int& nScan);

// The mass of the last stage of a chain of the given order, or 0.0 when the order does not index one of
// the nine masses that a label carries.
double LastStageMass(const double* pdMasses, int nOrder);

// The first item in pre-order whose whole label equals the text, or null, found through the index.
HTREEITEM FindItemByLabel(LabelIndex& index, const CTreeCtrl& tree, const CString& label);

// Whether the label is a provisional average label ("Average spectrum MS%d (x-x)"): the one label
// that several groups of a tree can carry, so that it does not tell which group it stands for.
bool IsProvisionalAverage(const CString& label);

// The item of tree `in` that stands where item stands in tree `from`: the same labels and item data
// on the path from the top level, each the same occurrence among its siblings that carry that label
// and data (the sort of the view by mass keeps their order). Null when `in` has no such item.
HTREEITEM FindCorrespondingItem(const CTreeCtrl& from, HTREEITEM item, const CTreeCtrl& in);

// Appends one scan record for every following sibling of the item that reads as a scan item.
void ListFollowingScans(const CTreeCtrl& tree, HTREEITEM hItem, CMSnSpectra* pList);

} // namespace msnav::selection
