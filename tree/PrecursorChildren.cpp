/*
 * Both look-ups are answered from a per-thread cache of parsed sibling lists. ListOf returns the
 * list under a parent, has ReadList build it on first request, and drops all lists when the tree's
 * address or change count differs. EachWithin then searches one list by order and mass; since it
 * visits in mass order, both public functions use the stored positions to get back to sibling
 * order. A reference or pointer into a list must not be kept past a ListOf call that may clear the
 * cache.
 */
#include "tree/PrecursorChildren.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <unordered_map>

#include "tree/Labels.h"

namespace msnav {
namespace {

struct Precursor {
    int order = 0;
    double mass = 0.0;
    // Counts every sibling, precursor item or not, so 0 means the true first item of the list.
    std::uint32_t position = 0; // among the siblings
    HTREEITEM item = nullptr;
    bool hasChildren = false;
};

// The precursor items of one list of siblings.
struct SiblingList {
    std::vector<Precursor> byOrderAndMass; // then by position; NaN masses left out: no window holds them
    std::optional<int> lastOrder;          // of the last precursor item in sibling order
    std::optional<Precursor> first;        // the list's first item, when it is a precursor item
    std::optional<int> firstOrder;         // the order read from the first item
};

// What was read of one tree state. Each thread keeps its own, as engines on different threads read
// their own trees.
struct Index {
    const CTreeCtrl* tree = nullptr;
    std::uint64_t state = 0;
    std::unordered_map<HTREEITEM, SiblingList> lists;
};

thread_local Index t_index;

SiblingList ReadList(const CTreeCtrl& tree, HTREEITEM parent) {
    SiblingList list;
    std::uint32_t position = 0;
    HTREEITEM child = parent == nullptr ? tree.GetRootItem() : tree.GetChildItem(parent);
    for (; child != nullptr; child = tree.GetNextSiblingItem(child), ++position) {
        const CString label = tree.GetItemText(child);
        if (!labels::StartsWith(label, labels::kPrecursor))
            continue;
        int order = 0;
        double mass = 0.0;
        // One conversion is enough: "MS3 precursor x" yields order 3 and leaves mass at 0.0.
        const bool orderRead = std::swscanf(label, labels::kPrecursorScan, &order, &mass) >= 1;
        if (!orderRead)
            continue;
        if (position == 0)
            list.firstOrder = order;
        const Precursor precursor{order, mass, position, child, tree.ItemHasChildren(child) != FALSE};
        list.lastOrder = order;
        if (position == 0)
            list.first = precursor;
        // A NaN would break the strict ordering that the sort and the binary search rely on. Such
        // an item has already been recorded in lastOrder, and in first if it leads the list.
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

const SiblingList& ListOf(const CTreeCtrl& tree, HTREEITEM parent) {
    // TVI_ROOT and null both mean the top level, so they must share one key in the map.
    if (parent == TVI_ROOT)
        parent = nullptr;
    Index& index = t_index;
    if (index.tree != &tree || index.state != tree.GetChangeCount()) {
        index.lists.clear();
        index.tree = &tree;
        index.state = tree.GetChangeCount();
    }
    auto found = index.lists.find(parent);
    if (found == index.lists.end())
        found = index.lists.emplace(parent, ReadList(tree, parent)).first;
    // The reference survives later insertions, as an unordered_map does not move its elements on
    // rehashing; only the clear above ends it.
    return found->second;
}

// The list's precursor items of the order within [low, high], by mass.
template <class Visit>
void EachWithin(const SiblingList& list, int order, double low, double high, Visit&& visit) {
    if (!(low <= high)) // also a NaN bound: no mass lies within
        return;
    // Binary search for the first entry not below (order, low). With order 3 and window 499.5 to
    // 500.5, the entries (2, 500.0), (3, 499.0), (3, 500.0), (3, 501.0) give a start at the third
    // and a stop at the fourth.
    auto it =
        std::lower_bound(list.byOrderAndMass.begin(), list.byOrderAndMass.end(), std::pair(order, low),
                         [](const Precursor& p, const std::pair<int, double>& key) {
                             return p.order < key.first || (p.order == key.first && p.mass < key.second);
                         });
    for (; it != list.byOrderAndMass.end() && it->order == order && it->mass <= high; ++it)
        visit(*it);
}

} // namespace

PrecursorStep FindPrecursorChild(const CTreeCtrl& tree, HTREEITEM parent, int order, double low, double high,
                                 bool firstOnly) {
    const SiblingList& list = ListOf(tree, parent);
    PrecursorStep step;
    if (firstOnly) {
        // Reported with or without a hit, since a walk limited to the first item reads no other
        // order.
        step.orderRead = list.firstOrder;
        const std::optional<Precursor>& first = list.first;
        if (first && first->order == order && low <= first->mass && first->mass <= high && first->hasChildren)
            step.hit = first->item;
        return step;
    }
    const Precursor* best = nullptr;
    EachWithin(list, order, low, high, [&](const Precursor& p) {
        // The lowest position wins, not the lowest mass: of 500.1 at position 4 and 500.3 at
        // position 1, the second is taken.
        if (p.hasChildren && (best == nullptr || p.position < best->position))
            best = &p;
    });
    if (best != nullptr) {
        step.hit = best->item;
        step.orderRead = order;
    } else {
        // This can equal the requested order when the last item merely lies outside the window, so
        // callers must test hit, not orderRead, to detect a miss.
        step.orderRead = list.lastOrder;
    }
    return step;
}

std::vector<HTREEITEM> PrecursorChildrenWithin(const CTreeCtrl& tree, HTREEITEM parent, int order, double low,
                                               double high) {
    const SiblingList& list = ListOf(tree, parent);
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
