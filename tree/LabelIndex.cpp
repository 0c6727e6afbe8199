#include "tree/LabelIndex.h"

#include <cstdint>
#include <unordered_map>

#include "afx/treewalk.h"

namespace msnav {

namespace {

// What the last look-ups learnt of one tree state. Each thread keeps its own, as engines on different
// threads look up in their own trees.
struct Index {
    const CTreeCtrl* tree = nullptr;
    std::uint64_t state = 0;
    int lookUps = 0;
    std::unordered_map<std::wstring_view, HTREEITEM> first; // views into the tree's texts
};

thread_local Index t_index;

constexpr int kWalksFirst = 8;

} // namespace

HTREEITEM FirstItemWithLabel(const CTreeCtrl& tree, std::wstring_view label) {
    Index& index = t_index;
    if (index.tree != &tree || index.state != tree.GetChangeCount()) {
        index.first.clear();
        index.tree = &tree;
        index.state = tree.GetChangeCount();
        index.lookUps = 0;
    }
    // Making the index costs about as much as ten walks, so the first look-ups walk.
    if (++index.lookUps < kWalksFirst)
        return WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemTextView(item) != label; });
    if (index.lookUps == kWalksFirst)
        WalkPreOrder(tree, [&](HTREEITEM item) {
            index.first.emplace(tree.GetItemTextView(item), item); // keeps the first of equal labels
            return true;
        });
    const auto found = index.first.find(label);
    return found != index.first.end() ? found->second : nullptr;
}

} // namespace msnav
