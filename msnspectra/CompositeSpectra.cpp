// Composite spectra: the stages of one precursor chain, found level by level in the tree by mass.
#include <memory>

#include "engine/MSnData.h"
#include "msnspectra/CompositeSum.h"
#include "msnspectra/FilterTexts.h"
#include "rawfile/rawfile.h"
#include "tree/Labels.h"
#include "tree/PrecursorChildren.h"

using namespace msnav::labels;

CRawScan* CMSnData::CompositeSpectra(CRawfile* pRawfile, double* const pdMasses, MSnParameters* pParameters,
                                     bool& bCentroid) {
    bCentroid = true;
    m_nBioPeaks = 0;
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    // Owned here until it is returned, so that an exception of a member computation leaks nothing.
    msnav::spectra::CompositeSum sum(stream);

    int level = 2;
    int order = 0; // the MS order last read from a level item

    auto handleMember = [&](CRawScan* member) {
        std::unique_ptr<CRawScan> owned(member);
        if (member == nullptr)
            return;
        if (m_bNormalize)
            NormalizeSpectra(member, sum.dReference, sum.bFirstNormalized);
        if (!m_bLabelPrecursors)
            FindMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, level, sum.dReference, pdMasses[0],
                                 sum.bFirstNormalized, member);
        sum.Add(*member, bCentroid, m_bNormalize);
    };

    // Level by level: the first precursor item of the level's order within tolerance of the chain's
    // mass that has children gives the level's member (its average or single spectrum child) and
    // holds the next level. Without a tree there are no stages: the result stays empty, still labelled
    // and described.
    double target = pdMasses[0];
    // The walk stops after the first item it looks at when the chain has no first mass.
    bool firstOnly = target == 0.0 || level - 2 >= kMaxLabelMasses;
    HTREEITEM parent = TVI_ROOT;
    while (m_pTree != nullptr) {
        const msnav::PrecursorStep step = msnav::FindPrecursorChild(
            *m_pTree, parent, level, target - m_fMassTolerance, target + m_fMassTolerance, firstOnly);
        if (step.orderRead)
            order = *step.orderRead;
        if (step.hit == nullptr)
            break;
        for (HTREEITEM child = m_pTree->GetChildItem(step.hit); child != nullptr;
             child = m_pTree->GetNextSiblingItem(child)) {
            const CString childLabel = m_pTree->GetItemText(child);
            if (StartsWith(childLabel, kAverageMember)) {
                CMSnSpectra list;
                ParseSelectedForScans(child, &list, nullptr, nullptr);
                handleMember(AverageSpectra(pRawfile, &list, pParameters));
                break;
            }
            if (StartsWith(childLabel, kSingle)) {
                int scan = 0;
                double lastMass = 0.0;
                ParseSelectedForScans(child, scan, lastMass, order);
                if (CRawScan* single = SingleSpectrum(pRawfile, scan, pParameters))
                    handleMember(single);
                break;
            }
        }
        ++level;
        parent = step.hit;
        if (level - 2 < kMaxLabelMasses)
            target = pdMasses[level - 2];
        if (level - 2 >= kMaxLabelMasses || target == 0.0)
            break;
        firstOnly = false;
    }

    if (m_bNormalize)
        sum.DivideByNormalized();
    CRawScan& result = sum.Result();
    if (!m_bLabelPrecursors)
        FindMassPeaksIntensity(m_BioPeaks, m_nBioPeaks, &result);
    else
        FindPrecursorMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, pdMasses, order, &result);

    m_strCompositeFilter = msnav::filters::CompositeFilterText(
        msnav::filters::RawFilterOf(result), order, pdMasses, pParameters->dLowMass, pParameters->dHighMass);
    m_eSpectrumType = MSnSpectrumComposite;
    m_pCompositeScan = sum.Release();
    return m_pCompositeScan;
}
