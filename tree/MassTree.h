// The tree by precursor mass as plain data: the precursor items of every distinct chain prefix, the
// final labels of their summary items and the scans under them, worked out once without a tree
// control. Filling a tree control inserts it item by item in pre-order; discovery takes only the
// processing filters from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afx/array.h"
#include "afx/string.h"
#include "afx/treectrl.h"
#include "engine/MSnExperiment.h"

namespace msnav {

class MassTree {
public:
    // Builds the tree of the experiments, and the processing filters in the order their groups close.
    explicit MassTree(const CMSnExperiment& experiments);

    // Appends the final labels of every composite, average and total composite item.
    void AppendFilters(CStringArray& filters) const;

    // Inserts the tree under the top level of an empty tree control, siblings in the order of their
    // labels' masses, with or without the scan items (the single spectrum items stay in both). The
    // experiments are those the tree was made of: their scans are read from them.
    void Insert(CTreeCtrl& tree, const CMSnExperiment& experiments, bool bIncludeScans) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // A text of m_text; labels are plain ASCII, so they are kept one byte a character.
    struct Run {
        std::uint32_t offset = 0, length = 0;
        bool Empty() const { return length == 0; }
    };

    // One precursor item and what its group came to. Its own label ("MS%d precursor %.2f") and item
    // data follow from its order and mass, and are made when the item is inserted.
    struct Node {
        double mass = 0.0;
        int order = 0; // MS order
        std::uint32_t firstChild = kNone, lastChild = kNone, next = kNone;
        std::uint32_t firstMember = 0, memberCount = 0; // a range of m_members
        Run summary;                                    // the total composite or composite label; empty: none
        Run average; // the average label (final or provisional); empty: none
        Run single;  // the first scan's new label; empty: not relabelled
    };

    void Build(const CMSnExperiment& experiments);
    // Puts every list of sibling precursor items in the order the view shows them: by the mass of
    // their labels (see MassTree.cpp), given for each node as "%lf" reads it back.
    void OrderSiblings(const std::vector<double>& readBack);
    void FixLabels(const CMSnExperiment& experiments, const std::vector<double>& readBack);
    // Calls visit(scan) for every scan of the node, in the order of its experiments and their lists.
    template <class Visit>
    void EachScan(const CMSnExperiment& experiments, const Node& node, Visit&& visit) const;
    class Writer;
    const wchar_t* Widen(Run run, std::wstring& buffer) const;

    std::vector<Node> m_nodes;            // in the order pass 1 made them; the links give the view's order
    std::vector<std::uint32_t> m_tops;    // the top-level nodes in order
    std::vector<std::uint32_t> m_members; // every node's experiments (those of its own chain), node by node
    std::vector<Run> m_filters;           // in the order the groups closed
    std::vector<char> m_text;
};

} // namespace msnav
