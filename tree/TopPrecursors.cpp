#include "tree/TopPrecursors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>

#include "tree/Labels.h"

namespace msnav {
namespace {

struct TopItem {
    double mass = 0.0;
    std::uint32_t position = 0; // among the top-level items
    HTREEITEM item = nullptr;
};

// The top-level MS2 items of one tree state, by mass (and by position among equal masses). Each
// thread keeps its own, as engines on different threads read their own trees.
struct Index {
    const CTreeCtrl* tree = nullptr;
    std::uint64_t state = 0;
    std::vector<TopItem> byMass;
};

thread_local Index t_index;

void Build(const CTreeCtrl& tree, Index& index) {
    index.tree = &tree;
    index.state = tree.GetChangeCount();
    index.byMass.clear();
    std::uint32_t position = 0;
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top), ++position) {
        const CString label = tree.GetItemText(top);
        if (!labels::StartsWith(label, labels::kPrecursor))
            continue;
        // Read as the labels have always been read: a mass that does not parse stays 0.
        int order = 0;
        double mass = 0.0;
        std::swscanf(label, labels::kPrecursorScan, &order, &mass);
        // A NaN mass lies within no window.
        if (order == 2 && !std::isnan(mass))
            index.byMass.push_back({mass, position, top});
    }
    std::sort(index.byMass.begin(), index.byMass.end(), [](const TopItem& a, const TopItem& b) {
        return a.mass < b.mass || (a.mass == b.mass && a.position < b.position);
    });
}

} // namespace

std::vector<HTREEITEM> TopLevelMs2ItemsWithin(const CTreeCtrl& tree, double low, double high) {
    std::vector<HTREEITEM> found;
    if (!(low <= high)) // also a NaN bound: no mass lies within
        return found;
    Index& index = t_index;
    if (index.tree != &tree || index.state != tree.GetChangeCount())
        Build(tree, index);
    auto first = std::lower_bound(index.byMass.begin(), index.byMass.end(), low,
                                  [](const TopItem& item, double mass) { return item.mass < mass; });
    std::vector<TopItem> within;
    for (auto it = first; it != index.byMass.end() && it->mass <= high; ++it)
        within.push_back(*it);
    std::sort(within.begin(), within.end(),
              [](const TopItem& a, const TopItem& b) { return a.position < b.position; });
    found.reserve(within.size());
    for (const TopItem& item : within)
        found.push_back(item.item);
    return found;
}

} // namespace msnav
