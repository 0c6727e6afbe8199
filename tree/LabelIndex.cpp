#include "tree/LabelIndex.h"

#include "afx/treewalk.h"

namespace msnav {

namespace {

constexpr int kWalksFirst = 8;

} // namespace

std::size_t LabelIndex::TextHash::operator()(const CTreeItemText& text) const {
    std::uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a, a character at a time
    for (std::size_t i = 0; i < text.GetLength(); ++i) {
        hash ^= (std::uint32_t)text[i];
        hash *= 0x100000001B3ULL;
    }
    return (std::size_t)hash;
}

HTREEITEM LabelIndex::FirstItemWithLabel(const CTreeCtrl& tree, std::wstring_view label) {
    if (m_tree != &tree || m_state != tree.GetChangeCount()) {
        m_first.clear();
        m_tree = &tree;
        m_state = tree.GetChangeCount();
        m_lookUps = 0;
    }
    // Making the index costs about as much as ten walks, so the first look-ups walk.
    if (++m_lookUps < kWalksFirst)
        return WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemTextView(item) != label; });
    if (m_lookUps == kWalksFirst)
        WalkPreOrder(tree, [&](HTREEITEM item) {
            m_first.emplace(tree.GetItemTextView(item), item); // keeps the first of equal labels
            return true;
        });
    const auto found = m_first.find(CTreeItemText(label));
    return found != m_first.end() ? found->second : nullptr;
}

} // namespace msnav
