/*
 * Finds the precursor item already made for a chain of masses, by comparing masses within a
 * tolerance. The three public look-ups differ only in the order and number of positions they pass
 * to FirstMatch, which brings the index up to date with the list, asks it for candidates and lets
 * Qualifies decide on the held records themselves. Where the index can't serve, a scan from the
 * front gives the answer.
 */
#include "tree/MSnLevel.h"

#include <algorithm>
#include <cmath>

CMSnLevel::~CMSnLevel() {
    for (int i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

namespace {

// The mass positions a level of the given order is compared on: never past the twelfth slot.
int PositionsOf(int order) {
    // Order 3 gives 2 positions; order 1 or less gives 0, so that order alone decides.
    return std::clamp(order - 1, 0, kMaxPrecursors);
}

bool MatchesAt(const MSnLevelInfo* held, const MSnLevelInfo* level, int positions, double tolerance) {
    for (int j = 0; j < positions; ++j) {
        const double mass = level->dPrecursorMass[j];
        // Negated so that a NaN on either side fails. With mass 500.0 and tolerance 0.5, held
        // masses from 499.5 to 500.5 pass.
        if (!(mass - tolerance <= held->dPrecursorMass[j] && mass + tolerance >= held->dPrecursorMass[j]))
            return false;
    }
    return true;
}

} // namespace

bool CMSnLevel::Qualifies(int index, const MSnLevelInfo* pLevel, int nOrder, int positions,
                          double dTolerance) const {
    const MSnLevelInfo* held = GetAt(index);
    if (held == nullptr || held->nMSOrder != nOrder)
        return false;
    return MatchesAt(held, pLevel, positions, dTolerance);
}

int CMSnLevel::FirstMatch(const MSnLevelInfo* pLevel, int nOrder, int nPositions, double dTolerance) const {
    const int positions = std::clamp(nPositions, 0, kMaxPrecursors);
    auto qualifies = [&](int i) { return Qualifies(i, pLevel, nOrder, positions, dTolerance); };
    // The index narrows the records to those of the order whose leading masses can match; the lowest
    // qualifying index wins, as a scan from the front would find.
    if (positions > 0 && std::isfinite(dTolerance)) {
        if (!m_index.BuiltFor(dTolerance) || m_index.Size() > GetSize())
            m_index.Reset(dTolerance);
        // Adds only the records appended since the last look-up. A null record still takes an
        // entry, as order 0, to keep index positions equal to list positions.
        for (int i = m_index.Size(); i < GetSize(); ++i) {
            const MSnLevelInfo* held = GetAt(i);
            m_index.Add(held != nullptr ? held->nMSOrder : 0,
                        held != nullptr ? held->dPrecursorMass : nullptr);
        }
        const int found = m_index.FirstMatch(nOrder, pLevel->dPrecursorMass, positions, qualifies);
        // Any other result is final, including a negative one for no match.
        if (found != msnav::ChainIndex::kScanList)
            return found;
    }
    for (int i = 0; i < GetSize(); ++i)
        if (qualifies(i))
            return i;
    return -1;
}

BOOL CMSnLevel::FindLevel(const MSnLevelInfo* pLevel, double dTolerance) const {
    return FirstMatch(pLevel, pLevel->nMSOrder, PositionsOf(pLevel->nMSOrder), dTolerance) >= 0;
}

// Null can also mean that the matching record has no item set.
HTREEITEM CMSnLevel::GetLevelItem(const MSnLevelInfo* pLevel, double dTolerance) const {
    const int index = FirstMatch(pLevel, pLevel->nMSOrder, PositionsOf(pLevel->nMSOrder), dTolerance);
    return index >= 0 ? GetAt(index)->hItem : nullptr;
}

HTREEITEM CMSnLevel::GetParentItem(const MSnLevelInfo* pLevel, int nPositions, double dTolerance) const {
    const int index = FirstMatch(pLevel, nPositions + 1, nPositions, dTolerance);
    return index >= 0 ? GetAt(index)->hItem : nullptr;
}
