// The MSn data model: scans, scan lists, experiments and the experiment list with its matching rule.
#pragma once

#include <vector>

#include "afx/array.h"
#include "engine/MSnScanList.h"
#include "engine/MassIndex.h"
#include "engine/ScanBound.h"

// Twelve precursor slots: an experiment holds at most twelve reactions, MS order 13.
constexpr int kMaxPrecursors = 12;

// One MSn experiment: the scans sharing one MS order and one precursor chain.
struct MSnExperimentInfo {
    CMSnSpectra Spectra;
    double dPrecursorMass[kMaxPrecursors] = {};
    short nMSOrder = 0;
};

// The experiments of one raw file, in the order in which their first scans were met.
class CMSnExperiment : public CArray<MSnExperimentInfo*, MSnExperimentInfo*> {
public:
    ~CMSnExperiment() override;

    void SetTolerance(float tolerance) { m_fTolerance = tolerance; }
    double GetTolerance() const { return m_fTolerance; }

    BOOL FindExperiment(MSnExperimentInfo* record) const;
    // Appends the scan to the first matching experiment unless it holds it already; the index of that
    // experiment, or -1 when none matches (the scan is then not taken).
    int AddToExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan);
    // Appends the record as a new experiment, with the scan as its first; the record's new index.
    int AddExperiment(MSnExperimentInfo* record, MSnSpectraInfo* scan);

private:
    int FirstMatch(const MSnExperimentInfo* record) const;
    bool Matches(int index, const MSnExperimentInfo* record, int masses) const;
    // Brings the index up to the list: experiments are only ever appended, so only the new ones are
    // added; a list that shrank or a changed tolerance starts it again.
    void SyncIndex() const;

    // Whether the experiment at index holds the scan, as its Spectra.HasScan tells: discovery asks this
    // for every scan, and searching long lists from the front made it quadratic in their length.
    bool HoldsScan(int index, const MSnSpectraInfo* scan);

    float m_fTolerance = 0.0f;
    std::vector<msnav::ScanBound> m_scanBounds; // one per held experiment, made as they are asked about
    mutable msnav::ChainIndex m_index; // order and leading masses of the held experiments, for FirstMatch
};
