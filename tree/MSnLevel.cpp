#include "tree/MSnLevel.h"

#include <algorithm>

CMSnLevel::~CMSnLevel() {
    for (int i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

namespace {

// The mass positions a level of the given order is compared on: never past the twelfth slot.
int PositionsOf(int order) {
    return std::clamp(order - 1, 0, kMaxPrecursors);
}

bool MatchesAt(const MSnLevelInfo* held, const MSnLevelInfo* level, int positions, double tolerance) {
    for (int j = 0; j < positions; ++j) {
        const double mass = level->dPrecursorMass[j];
        if (!(mass - tolerance <= held->dPrecursorMass[j] && mass + tolerance >= held->dPrecursorMass[j]))
            return false;
    }
    return true;
}

} // namespace

int CMSnLevel::FirstMatch(const MSnLevelInfo* pLevel, int nPositions, bool bAnyOrder,
                          double dTolerance) const {
    const int positions = std::clamp(nPositions, 0, kMaxPrecursors);
    for (int i = 0; i < GetSize(); ++i) {
        const MSnLevelInfo* held = GetAt(i);
        if (held == nullptr || (!bAnyOrder && held->nMSOrder != pLevel->nMSOrder))
            continue;
        if (MatchesAt(held, pLevel, positions, dTolerance))
            return i;
    }
    return -1;
}

BOOL CMSnLevel::FindLevel(const MSnLevelInfo* pLevel, double dTolerance) const {
    return FirstMatch(pLevel, PositionsOf(pLevel->nMSOrder), false, dTolerance) >= 0;
}

HTREEITEM CMSnLevel::GetLevelItem(const MSnLevelInfo* pLevel, double dTolerance) const {
    const int index = FirstMatch(pLevel, PositionsOf(pLevel->nMSOrder), false, dTolerance);
    return index >= 0 ? GetAt(index)->hItem : nullptr;
}

HTREEITEM CMSnLevel::GetParentItem(const MSnLevelInfo* pLevel, int nPositions, double dTolerance) const {
    const int index = FirstMatch(pLevel, nPositions, true, dTolerance);
    return index >= 0 ? GetAt(index)->hItem : nullptr;
}
