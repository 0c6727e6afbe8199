/*
 * Holds a run's experiments and finds the one a scan belongs to: the first of the same MS order
 * whose precursor masses all agree within the tolerance. FindExperiment and AddToExperiment both
 * rest on FirstMatch, which asks a bucket index caught up on demand and otherwise walks the list.
 * AddExperiment appends without looking for a match, so a caller that wants no duplicates tries
 * AddToExperiment first. The list owns its records, and they own their scans.
 */
#include "engine/MSnExperiment.h"

#include <algorithm>
#include <cmath>

CMSnExperiment::~CMSnExperiment() {
    for (int i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

bool CMSnExperiment::Matches(int index, const MSnExperimentInfo* record, int masses) const {
    const MSnExperimentInfo* held = GetAt(index);
    if (held == nullptr || held->nMSOrder != record->nMSOrder)
        return false;
    const double tolerance = m_fTolerance;
    for (int j = 0; j < masses; ++j) {
        const double mass = record->dPrecursorMass[j];
        // Both bounds are inclusive: with a tolerance of 0.5, a record mass of 500.0 accepts held
        // masses from 499.5 to 500.5. The negated test also refuses a NaN on either side.
        if (!(mass - tolerance <= held->dPrecursorMass[j] && mass + tolerance >= held->dPrecursorMass[j]))
            return false;
    }
    return true;
}

void CMSnExperiment::SyncIndex() const {
    const double tolerance = m_fTolerance;
    if (!m_index.BuiltFor(tolerance) || m_index.Size() > GetSize())
        m_index.Reset(tolerance);
    for (int e = m_index.Size(); e < GetSize(); ++e) {
        const MSnExperimentInfo* held = GetAt(e);
        // A null record is added too, so that index numbers stay equal to list positions.
        m_index.Add(held != nullptr ? held->nMSOrder : 0, held != nullptr ? held->dPrecursorMass : nullptr);
    }
}

int CMSnExperiment::FirstMatch(const MSnExperimentInfo* record) const {
    // Orders beyond 13 are compared on the twelve masses the record holds, never past them.
    const int masses = std::clamp(record->nMSOrder - 1, 0, kMaxPrecursors);
    // The index only narrows the experiments to those of the same order whose leading masses can match; the
    // rule itself decides, and the lowest matching index wins, exactly as a scan from the front would find.
    if (masses > 0 && std::isfinite(GetTolerance())) {
        SyncIndex();
        const int found = m_index.FirstMatch(record->nMSOrder, record->dPrecursorMass, masses,
                                             [&](int e) { return Matches(e, record, masses); });
        // A -1 from the index is a final answer; only kScanList, given when the masses cannot be
        // bucketed or span too many buckets, leads to the walk below.
        if (found != msnav::ChainIndex::kScanList)
            return found;
    }
    for (int e = 0; e < GetSize(); ++e)
        if (Matches(e, record, masses))
            return e;
    return -1;
}

BOOL CMSnExperiment::FindExperiment(MSnExperimentInfo* record) const {
    return FirstMatch(record) >= 0;
}

// The list takes the scan only when it appends it. On -1, or when an equal scan is already held,
// it remains the caller's, though the latter still returns the index.
int CMSnExperiment::AddToExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan) {
    const int index = FirstMatch(record);
    if (index < 0)
        return -1;
    if (!HoldsScan(index, scan))
        GetAt(index)->Spectra.Append(scan);
    return index;
}

bool CMSnExperiment::HoldsScan(int index, const MSnSpectraInfo* scan) {
    if (scan == nullptr)
        return false;
    if ((size_t)GetSize() != m_scanBounds.size())
        m_scanBounds.resize((size_t)GetSize());
    return m_scanBounds[(size_t)index].Holds(*GetAt(index), *scan);
}

int CMSnExperiment::AddExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan) {
    // A scan already in the record is not appended again: the same pointer held twice would be
    // deleted twice.
    if (scan != nullptr && !record->Spectra.HasScan(scan))
        record->Spectra.Append(scan);
    return Add(record);
}
