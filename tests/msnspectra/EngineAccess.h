// Reaches the engine's private steps and protected state for the spectrum and peak tests.
#pragma once

#include "engine/MSnData.h"

// Lends tests the engine's internals through static functions that keep no state of their own.
// Apart from Labels, the field accessors return references, so a test can seed a value before a
// computation as well as read it afterwards. The labelling wrappers pass the engine's own array
// and count, so their results land where Labels and LabelCount look.
struct MSnDataTestAccess {
    static stBioPeakInfo* Labels(CMSnData& d) { return d.m_BioPeaks; }
    static int& LabelCount(CMSnData& d) { return d.m_nBioPeaks; }
    static CString& CompositeFilter(CMSnData& d) { return d.m_strCompositeFilter; }
    // Does not own the spectrum: the composite tests hold the same object in a unique_ptr.
    static CRawScan*& CompositeScan(CMSnData& d) { return d.m_pCompositeScan; }
    static MSnSpectrumType& SpectrumType(CMSnData& d) { return d.m_eSpectrumType; }
    static float& Tolerance(CMSnData& d) { return d.m_fMassTolerance; }
    static bool& IncludeSingleScan(CMSnData& d) { return d.m_bIncludeSingleScan; }
    static CMSnExperiment*& Experiments(CMSnData& d) { return d.m_pExperiments; }
    static CTreeCtrl*& Tree(CMSnData& d) { return d.m_pTree; }
    static CStringArray& ProcessingFilters(CMSnData& d) { return d.m_ProcessingFilters; }
    static CRawfile*& Rawfile(CMSnData& d) { return d.m_pRawfile; }

    // The caller keeps reference and first across the scans of one composite: after a base peak of
    // 200, a later one of 400 is scaled by 0.5.
    static void Normalize(CMSnData& d, CRawScan* scan, double& reference, bool& first) {
        d.NormalizeSpectra(scan, reference, first);
    }
    static void LabelMassPeaks(CMSnData& d, int level, double& reference, double precursor, bool& first,
                               CRawScan* scan) {
        d.FindMassPeaksToLabel(d.m_BioPeaks, d.m_nBioPeaks, level, reference, precursor, first, scan);
    }
    static void LabelIntensities(CMSnData& d, CRawScan* scan) {
        d.FindMassPeaksIntensity(d.m_BioPeaks, d.m_nBioPeaks, scan);
    }
    static void LabelPrecursors(CMSnData& d, double* precursors, int level, CRawScan* scan) {
        d.FindPrecursorMassPeaksToLabel(d.m_BioPeaks, d.m_nBioPeaks, precursors, level, scan);
    }
    static void LabelPrecursors(CMSnData& d, MSnPrecursor* records, int count, CRawScan* scan) {
        d.FindPrecursorMassPeaksToLabel(d.m_BioPeaks, d.m_nBioPeaks, records, count, scan);
    }
    static CTreeCtrl* HiddenTree(CMSnData& d) { return d.CreateTemporaryTreeControl(true); }
    static void FillByMass(CMSnData& d, CTreeCtrl* tree, bool includeScans) {
        d.FillTreeByMass(tree, includeScans);
    }
};
