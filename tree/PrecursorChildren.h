// Look-ups of precursor items among the children of one item (or the top level) by MS order and mass,
// as the composite and total composite walks ask for them. Reading every sibling's label on every walk
// made a library export of a large run quadratic; here the labels of a list are read once for each
// state of the tree (its change count) and kept by order and mass.
//
// A precursor item's label is "MS<order> precursor <mass>", read as the walks have always read it: a
// mass that does not parse is 0. Labels that start with "MS" but give no order (none that the engine
// writes) are never found, and leave the order last read as it was.
#pragma once

#include <optional>
#include <vector>

#include "afx/treectrl.h"

namespace msnav {

// What a walk over one list of siblings finds: the first precursor item, in sibling order, of the MS
// order with low <= mass <= high that has children of its own, and the MS order that the walk read
// last (the hit's; without a hit, that of the list's last precursor item; none when the list has no
// precursor item).
struct PrecursorStep {
    HTREEITEM hit = nullptr;
    std::optional<int> orderRead;
};

// parent: TVI_ROOT (or null) for the top level. firstOnly: only the list's first item is looked at.
PrecursorStep FindPrecursorChild(const CTreeCtrl& tree, HTREEITEM parent, int order, double low, double high,
                                 bool firstOnly = false);

// Every precursor item among the children of parent of the MS order with low <= mass <= high, with or
// without children, in sibling order.
std::vector<HTREEITEM> PrecursorChildrenWithin(const CTreeCtrl& tree, HTREEITEM parent, int order, double low,
                                               double high);

} // namespace msnav
