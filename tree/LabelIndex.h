// Look-up of a tree item by its whole label, as hosts, selection parsing and retrieval by filter text
// do it: the first item in pre-order whose label equals the text.
#pragma once

#include <string_view>

#include "afx/treectrl.h"

namespace msnav {

// The first item in pre-order whose whole label equals the text, or null. The first few look-ups in a
// tree walk it; once a tree that stays unchanged has been asked several times, the look-ups are
// answered from an index of its labels.
HTREEITEM FirstItemWithLabel(const CTreeCtrl& tree, std::wstring_view label);

} // namespace msnav
