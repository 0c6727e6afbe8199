// The tree by precursor mass as plain data: the precursor items of every distinct chain prefix, the
// final labels of their summary items and the scans under them, worked out once without a tree
// control. Filling a tree control inserts it item by item in pre-order; discovery takes only the
// processing filters from it.
#pragma once

#include <cstdint>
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

    // The final labels of every composite, average and total composite item.
    const std::vector<CString>& Filters() const { return m_filters; }

    // Inserts the tree under the top level of an empty tree control, unsorted, with or without the
    // scan items (the single spectrum items stay in both).
    void Insert(CTreeCtrl& tree, bool bIncludeScans) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // One precursor item and what its group came to.
    struct Node {
        CString label;         // "MS%d precursor %.2f"
        int order = 0;         // MS order
        double readBack = 0.0; // the mass that "%lf" reads back from the label
        int itemData = 0;      // the integer mass
        std::uint32_t firstChild = kNone, lastChild = kNone, next = kNone;
        std::uint32_t firstScan = 0, scanCount = 0; // a range of m_scans
        CString summary;                            // the total composite or composite label; empty: none
        CString average;                            // the average label (final or provisional); empty: none
        CString single;                             // the first scan's new label; empty: not relabelled
    };
    struct Scan {
        int number = 0;
        double time = 0.0;
    };

    void Build(const CMSnExperiment& experiments);
    void FixLabels();

    std::vector<Node> m_nodes;         // in the order pass 1 made them
    std::vector<std::uint32_t> m_tops; // the top-level nodes in order
    std::vector<Scan> m_scans;         // every node's scans, node by node
    std::vector<CString> m_filters;
};

} // namespace msnav
