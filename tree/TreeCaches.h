// What the tree code keeps for one engine object between its calls: the tree by mass of the
// experiments as they are now, the look-up indexes of the trees the spectra are found in, and the
// clock of the summary's date line. The engine object holds it without knowing what it is (it only
// frees it); the tree code makes it on first use (CMSnData::TreeCaches, tree/TreeCaches.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "tree/LabelIndex.h"
#include "tree/MassTree.h"
#include "tree/PrecursorChildren.h"
#include "tree/TreeOutput.h"

class CMSnExperiment;

namespace msnav {

class TreeCaches {
public:
    // The tree by mass of the experiments: worked out once for every fill and every list of processing
    // filters that needs it, and again whenever the experiments, their scans or the tolerance changed
    // (they are compared by a digest of everything the tree is made from).
    const MassTree& MassTreeOf(const CMSnExperiment& experiments);

    // Items by label, and precursor items by order and mass: each answers from what it read of a tree
    // for as long as the tree's change count stays the same.
    LabelIndex labels;
    PrecursorChildren precursors;

    // The time source of the summary's date line; null reads the system clock. Tests set a fixed time.
    SummaryClock summaryClock = nullptr;

private:
    std::unique_ptr<const MassTree> m_massTree;
    std::uint64_t m_massTreeDigest = 0;
};

} // namespace msnav
