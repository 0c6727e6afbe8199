// Reaches the engine state that the export reads, for the export tests.
#pragma once

#include "engine/MSnData.h"

struct MSnDataTestAccess {
    static CRawScan*& CompositeScan(CMSnData& d) { return d.m_pCompositeScan; }
    static CString& CompositeFilter(CMSnData& d) { return d.m_strCompositeFilter; }
    static float& Tolerance(CMSnData& d) { return d.m_fMassTolerance; }
    static CMSnExperiment* Experiments(CMSnData& d) { return d.m_pExperiments; }
};
