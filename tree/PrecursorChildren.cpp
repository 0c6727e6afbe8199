/*
 * Answers window queries on precursor items from sorted copies of sibling lists instead of walking
 * the tree control each time. Both look-ups get their list from ListOf, which calls ReadList on
 * the first request for a parent and drops everything it holds once the tree or its change count
 * differs. EachWithin then cuts the mass window out of the sorted copy by binary search. Sorting
 * by mass loses the sibling order, so each look-up recovers it from the stored positions.
 */
#include "tree/PrecursorChildren.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <unordered_map>

#include "tree/Labels.h"

namespace msnav {
PrecursorChildren::SiblingList PrecursorChildren::ReadList(const CTreeCtrl& tree, HTREEITEM parent) {
    SiblingList list;
    std::uint32_t position = 0;
    HTREEITEM child = parent == nullptr ? tree.GetRootItem() : tree.GetChildItem(parent);
    // The position advances for skipped siblings too, so position 0 is the list's real first item,
    // not its first precursor item.
    for (; child != nullptr; child = tree.GetNextSiblingItem(child), ++position) {
        const CString label = tree.GetItemText(child);
        if (!labels::StartsWith(label, labels::kPrecursor))
            continue;
        int order = 0;
        double mass = 0.0;
        // One conversion is enough: when only the order converts, the mass keeps its 0.0 and the
        // item still counts.
        const bool orderRead = std::swscanf(label, labels::kPrecursorScan, &order, &mass) >= 1;
        if (!orderRead)
            continue;
        if (position == 0)
            list.firstOrder = order;
        const Precursor precursor{order, mass, position, child, tree.ItemHasChildren(child) != FALSE};
        list.lastOrder = order;
        if (position == 0)
            list.first = precursor;
        // A NaN would break the strict ordering that the sort and the binary search need. Such an
        // item still sets the first and last orders.
        if (!std::isnan(mass))
            list.byOrderAndMass.push_back(precursor);
    }
    std::sort(list.byOrderAndMass.begin(), list.byOrderAndMass.end(),
              [](const Precursor& a, const Precursor& b) {
                  if (a.order != b.order)
                      return a.order < b.order;
                  if (a.mass != b.mass)
                      return a.mass < b.mass;
                  return a.position < b.position;
              });
    return list;
}

const PrecursorChildren::SiblingList& PrecursorChildren::ListOf(const CTreeCtrl& tree, HTREEITEM parent) {
    // Both spellings of the top level share one key, and ReadList recognises only null as the top
    // level.
    if (parent == TVI_ROOT)
        parent = nullptr;
    if (m_tree != &tree || m_state != tree.GetChangeCount()) {
        // The lists hold item handles of the old state, so all go together; references returned
        // earlier end here.
        m_lists.clear();
        m_tree = &tree;
        m_state = tree.GetChangeCount();
    }
    auto found = m_lists.find(parent);
    if (found == m_lists.end())
        found = m_lists.emplace(parent, ReadList(tree, parent)).first;
    return found->second;
}

// The list's precursor items of the order within [low, high], by mass.
template <class Visit>
void PrecursorChildren::EachWithin(const SiblingList& list, int order, double low, double high,
                                   Visit&& visit) {
    if (!(low <= high)) // also a NaN bound: no mass lies within
        return;
    // With entries (2, 400.0), (2, 500.5) and (3, 300.0), order 2 and window 450 to 600 start at
    // 500.5 and stop at the order 3 entry.
    auto it =
        std::lower_bound(list.byOrderAndMass.begin(), list.byOrderAndMass.end(), std::pair(order, low),
                         [](const Precursor& p, const std::pair<int, double>& key) {
                             return p.order < key.first || (p.order == key.first && p.mass < key.second);
                         });
    for (; it != list.byOrderAndMass.end() && it->order == order && it->mass <= high; ++it)
        visit(*it);
}

PrecursorStep PrecursorChildren::FindPrecursorChild(const CTreeCtrl& tree, HTREEITEM parent, int order,
                                                    double low, double high, bool firstOnly) {
    const SiblingList& list = ListOf(tree, parent);
    PrecursorStep step;
    if (firstOnly) {
        step.orderRead = list.firstOrder;
        const std::optional<Precursor>& first = list.first;
        if (first && first->order == order && low <= first->mass && first->mass <= high && first->hasChildren)
            step.hit = first->item;
        return step;
    }
    // Visits come by mass, so the lowest position must be tracked: of 500.2 at position 4 and
    // 500.4 at position 1, the latter wins.
    const Precursor* best = nullptr;
    EachWithin(list, order, low, high, [&](const Precursor& p) {
        if (p.hasChildren && (best == nullptr || p.position < best->position))
            best = &p;
    });
    if (best != nullptr) {
        step.hit = best->item;
        step.orderRead = order;
    } else {
        step.orderRead = list.lastOrder;
    }
    return step;
}

std::vector<HTREEITEM> PrecursorChildren::PrecursorChildrenWithin(const CTreeCtrl& tree, HTREEITEM parent,
                                                                  int order, double low, double high) {
    const SiblingList& list = ListOf(tree, parent);
    // These pointers lead into the cached list, which stays untouched until the function returns.
    std::vector<const Precursor*> within;
    EachWithin(list, order, low, high, [&](const Precursor& p) { within.push_back(&p); });
    std::sort(within.begin(), within.end(),
              [](const Precursor* a, const Precursor* b) { return a->position < b->position; });
    std::vector<HTREEITEM> items;
    items.reserve(within.size());
    for (const Precursor* p : within)
        items.push_back(p->item);
    return items;
}

} // namespace msnav
