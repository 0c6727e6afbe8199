// Chain prefixes ("levels") of the tree by precursor mass, each with the precursor item made for it.
// A level list lives for one fill of the tree.
#pragma once

#include "afx/array.h"
#include "afx/treectrl.h"
#include "engine/MSnExperiment.h"
#include "engine/MassIndex.h"

// One chain prefix m1 to m(n-1) of MS order n, and its precursor item.
struct MSnLevelInfo {
    double dPrecursorMass[kMaxPrecursors] = {}; // slots 0 to n - 2; the others 0.0
    int nMSOrder = 0;
    HTREEITEM hItem = nullptr;
};

// The levels of one fill in the order in which they were first met; owns its records.
//
// A held record H matches a record R at position j when R[j] - T <= H[j] <= R[j] + T (double
// arithmetic, bounds inclusive). Every look-up answers with the first qualifying record in list order.
class CMSnLevel : public CArray<MSnLevelInfo*, MSnLevelInfo*> {
public:
    CMSnLevel() = default;
    ~CMSnLevel() override;

    // Some record of R's order matches R at every position 0 to R.nMSOrder - 2.
    BOOL FindLevel(const MSnLevelInfo* pLevel, double dTolerance) const;
    // The item of the first such record, or null.
    HTREEITEM GetLevelItem(const MSnLevelInfo* pLevel, double dTolerance) const;
    // The item of the first record of order nPositions + 1 that matches R at positions 0 to
    // nPositions - 1: the precursor item of the order just below on R's own chain prefix. (A record of
    // another order that happens to match those positions is never a parent.)
    HTREEITEM GetParentItem(const MSnLevelInfo* pLevel, int nPositions, double dTolerance) const;

private:
    // Index of the first record of the given order that matches R at positions 0 to nPositions - 1,
    // or -1.
    int FirstMatch(const MSnLevelInfo* pLevel, int nOrder, int nPositions, double dTolerance) const;
    bool Qualifies(int index, const MSnLevelInfo* pLevel, int nOrder, int positions, double dTolerance) const;

    // The orders and leading masses of the held records, so that a look-up need not visit every level.
    // Records are only appended; a list that shrank or another tolerance starts the index again.
    mutable msnav::ChainIndex m_index;
};
