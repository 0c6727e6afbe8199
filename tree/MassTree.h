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
    // labels' masses, with or without the scan items (the single spectrum items stay in both).
    void Insert(CTreeCtrl& tree, bool bIncludeScans) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // A text of m_text; labels are plain ASCII, so they are kept one byte a character.
    struct Run {
        std::uint32_t offset = 0, length = 0;
        bool Empty() const { return length == 0; }
    };

    // One precursor item and what its group came to.
    struct Node {
        Run label;             // "MS%d precursor %.2f"
        int order = 0;         // MS order
        double readBack = 0.0; // the mass that "%lf" reads back from the label
        int itemData = 0;      // the integer mass
        std::uint32_t firstChild = kNone, lastChild = kNone, next = kNone;
        std::uint32_t firstScan = 0, scanCount = 0; // a range of m_scans
        Run summary;                                // the total composite or composite label; empty: none
        Run average;                                // the average label (final or provisional); empty: none
        Run single;                                 // the first scan's new label; empty: not relabelled
    };
    struct Scan {
        int number = 0;
        double time = 0.0;
    };

    void Build(const CMSnExperiment& experiments);
    // Puts every list of sibling precursor items in the order the view shows them: by the mass of
    // their labels (see MassTree.cpp).
    void OrderSiblings();
    void FixLabels();
    class Writer;
    const wchar_t* Widen(Run run, std::wstring& buffer) const;
    const wchar_t* ScanText(const Scan& scan, std::vector<char>& narrow, std::wstring& buffer) const;

    std::vector<Node> m_nodes;         // in the order pass 1 made them; the links give the view's order
    std::vector<std::uint32_t> m_tops; // the top-level nodes in order
    std::vector<Scan> m_scans;         // every node's scans, node by node
    std::vector<Run> m_filters;        // in the order the groups closed
    std::vector<char> m_text;
};

} // namespace msnav
