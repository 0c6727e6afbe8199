// Look-up of a tree item by its whole label, as hosts, selection parsing and retrieval by filter text
// do it: the first item in pre-order whose label equals the text.
#pragma once

#include <string_view>

#include "afx/treectrl.h"

namespace msnav {

// The first item in pre-order whose whole label equals the text, or null. The first look-up in a tree
// walks it; further look-ups while the tree stays unchanged are answered from an index of its labels
// made by that second look-up.
HTREEITEM FirstItemWithLabel(const CTreeCtrl& tree, std::wstring_view label);

} // namespace msnav
