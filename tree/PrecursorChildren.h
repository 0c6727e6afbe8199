// Look-ups of precursor items among the children of one item (or the top level) by MS order and mass,
// as the composite and total composite walks ask for them. Reading every sibling's label on every walk
// made a library export of a large run quadratic; here the labels of a list are read once for each
// state of the tree (its change count) and kept by order and mass.
//
// A precursor item's label is "MS<order> precursor <mass>", read as the walks have always read it: a
// mass that does not parse is 0. Labels that start with "MS" but give no order (none that the engine
// writes) are never found, and leave the order last read as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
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

// The precursor items of the sibling lists read in one tree state (a tree and its change count); a
// look-up in another tree, or in the same tree after a change, reads its lists again. An engine object
// keeps one (tree/TreeCaches.h).
class PrecursorChildren {
public:
    // parent: TVI_ROOT (or null) for the top level. firstOnly: only the list's first item is looked at.
    PrecursorStep FindPrecursorChild(const CTreeCtrl& tree, HTREEITEM parent, int order, double low,
                                     double high, bool firstOnly = false);

    // Every precursor item among the children of parent of the MS order with low <= mass <= high, with
    // or without children, in sibling order.
    std::vector<HTREEITEM> PrecursorChildrenWithin(const CTreeCtrl& tree, HTREEITEM parent, int order,
                                                   double low, double high);

private:
    struct Precursor {
        int order = 0;
        double mass = 0.0;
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

    static SiblingList ReadList(const CTreeCtrl& tree, HTREEITEM parent);
    const SiblingList& ListOf(const CTreeCtrl& tree, HTREEITEM parent);
    template <class Visit>
    static void EachWithin(const SiblingList& list, int order, double low, double high, Visit&& visit);

    const CTreeCtrl* m_tree = nullptr;
    std::uint64_t m_state = 0;
    std::unordered_map<HTREEITEM, SiblingList> m_lists;
};

} // namespace msnav
