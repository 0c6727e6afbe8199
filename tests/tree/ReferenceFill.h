// The tree by precursor mass filled pass by pass in the tree control itself: the reference for the
// equivalence tests of the engine's fill.
#pragma once

#include "afx/afx.h"
#include "engine/MSnExperiment.h"

void ReferenceFillByMass(CTreeCtrl& tree, const CMSnExperiment& experiments, CStringArray& filters,
                         bool includeScans);

// The summary lines of a tree (what follows the date line), written item by item with the label
// readers, as the engine once wrote them.
CString ReferenceSummaryLines(const CTreeCtrl& tree);
