// Look-up of the top-level MS2 precursor items of a tree by mass, as the total composite of a precursor
// mass asks for them: every top-level "MS2 precursor m" item with low <= m <= high, in sibling order.
#pragma once

#include <vector>

#include "afx/treectrl.h"

namespace msnav {

// The items in sibling order. The masses are read from the labels once for each state of a tree (its
// change count), so that the many look-ups of a library export do not read every top-level label
// again; a label that gives no MS2 precursor mass is never found.
std::vector<HTREEITEM> TopLevelMs2ItemsWithin(const CTreeCtrl& tree, double low, double high);

} // namespace msnav
