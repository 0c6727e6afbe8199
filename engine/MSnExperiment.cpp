#include "engine/MSnExperiment.h"

#include <algorithm>

CMSnExperiment::~CMSnExperiment() {
    for (int i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

int CMSnExperiment::FirstMatch(const MSnExperimentInfo* record) const {
    const double tolerance = m_fTolerance;
    // Orders beyond 13 are compared on the twelve masses the record holds, never past them.
    const int masses = std::clamp(record->nMSOrder - 1, 0, kMaxPrecursors);
    for (int e = 0; e < GetSize(); ++e) {
        const MSnExperimentInfo* held = GetAt(e);
        if (held == nullptr || held->nMSOrder != record->nMSOrder)
            continue;
        bool match = true;
        for (int j = 0; j < masses && match; ++j) {
            const double mass = record->dPrecursorMass[j];
            match = mass - tolerance <= held->dPrecursorMass[j] && mass + tolerance >= held->dPrecursorMass[j];
        }
        if (match)
            return e;
    }
    return -1;
}

BOOL CMSnExperiment::FindExperiment(MSnExperimentInfo* record) const { return FirstMatch(record) >= 0; }

int CMSnExperiment::AddToExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan) {
    const int index = FirstMatch(record);
    if (index < 0)
        return -1;
    CMSnSpectra& spectra = GetAt(index)->Spectra;
    if (!spectra.HasScan(scan))
        spectra.Append(scan);
    return index;
}

int CMSnExperiment::AddExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan) {
    if (scan != nullptr && !record->Spectra.HasScan(scan))
        record->Spectra.Append(scan);
    return Add(record);
}
