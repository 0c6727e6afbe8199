// Look-up of a tree item by its whole label, as hosts, selection parsing and retrieval by filter text
// do it: the first item in pre-order whose label equals the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "afx/treectrl.h"

namespace msnav {

// What look-ups learnt of one tree state (a tree and its change count); a look-up in another tree, or
// in the same tree after a change, starts it again. An engine object keeps one (tree/TreeCaches.h).
class LabelIndex {
public:
    // The first item in pre-order whose whole label equals the text, or null. The first few look-ups in
    // a tree walk it; once a tree that stays unchanged has been asked several times, the look-ups are
    // answered from an index of its labels.
    HTREEITEM FirstItemWithLabel(const CTreeCtrl& tree, std::wstring_view label);

private:
    // By character, so that a text kept one byte a character and the same text in wide characters
    // hash alike.
    struct TextHash {
        std::size_t operator()(const CTreeItemText& text) const;
    };

    const CTreeCtrl* m_tree = nullptr;
    std::uint64_t m_state = 0;
    int m_lookUps = 0;
    std::unordered_map<CTreeItemText, HTREEITEM, TextHash> m_first; // views into the tree's texts
};

} // namespace msnav
