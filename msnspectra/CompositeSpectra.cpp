// Composite spectra: the stages of one precursor chain, found level by level in the tree by mass.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/MSnData.h"
#include "msnspectra/AverageReads.h"
#include "msnspectra/CompositeSum.h"
#include "msnspectra/ExactPrecursors.h"
#include "msnspectra/FilterTexts.h"
#include "rawfile/rawfile.h"
#include "tree/Labels.h"
#include "tree/TreeCaches.h"

using namespace msnav::labels;

namespace {

// One stage of the composite as its item selects it: an average's scans or a single spectrum's scan,
// and the level it was found at.
struct Stage {
    std::unique_ptr<CMSnSpectra> list; // null for a single spectrum
    int scan = 0;
    int level = 2;
};

} // namespace

CRawScan* CMSnData::CompositeSpectra(CRawfile* pRawfile, double* const pdMasses, MSnParameters* pParameters,
                                     bool& bCentroid) {
    bCentroid = true;
    m_nBioPeaks = 0;
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    // Owned here until it is returned, so that an exception of a member computation leaks nothing.
    msnav::spectra::CompositeSum sum(stream);

    int level = 2;
    int order = 0; // the MS order last read from a level item

    auto handleMember = [&](CRawScan* member, int stageLevel) {
        std::unique_ptr<CRawScan> owned(member);
        if (member == nullptr)
            return;
        if (m_bNormalize)
            NormalizeSpectra(member, sum.dReference, sum.bFirstNormalized);
        if (!m_bLabelPrecursors)
            FindMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, stageLevel, sum.dReference, pdMasses[0],
                                 sum.bFirstNormalized, member);
        sum.Add(*member, bCentroid, m_bNormalize);
    };

    // Level by level: the first precursor item of the level's order within tolerance of the chain's
    // mass that has children gives the level's member (its average or single spectrum child) and
    // holds the next level. Without a tree there are no stages: the result stays empty, still labelled
    // and described. The stages are found and their labels read first, then computed in the same order
    // with their scans named ahead (decoded on worker threads while the sum is taken).
    std::vector<Stage> stages;
    double target = pdMasses[0];
    // The walk stops after the first item it looks at when the chain has no first mass.
    bool firstOnly = target == 0.0 || level - 2 >= kMaxLabelMasses;
    HTREEITEM parent = TVI_ROOT;
    while (m_pTree != nullptr) {
        const msnav::PrecursorStep step = TreeCaches().precursors.FindPrecursorChild(
            *m_pTree, parent, level, target - m_fMassTolerance, target + m_fMassTolerance, firstOnly);
        if (step.orderRead)
            order = *step.orderRead;
        if (step.hit == nullptr)
            break;
        for (HTREEITEM child = m_pTree->GetChildItem(step.hit); child != nullptr;
             child = m_pTree->GetNextSiblingItem(child)) {
            const CString childLabel = m_pTree->GetItemText(child);
            if (StartsWith(childLabel, kAverageMember)) {
                Stage stage;
                stage.level = level;
                stage.list = std::make_unique<CMSnSpectra>();
                ParseSelectedForScans(child, stage.list.get(), nullptr, nullptr);
                stages.push_back(std::move(stage));
                break;
            }
            if (StartsWith(childLabel, kSingle)) {
                Stage stage;
                stage.level = level;
                double lastMass = 0.0;
                ParseSelectedForScans(child, stage.scan, lastMass, order);
                stages.push_back(std::move(stage));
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

    std::vector<int> reads;
    for (const Stage& stage : stages) {
        if (stream == nullptr)
            break;
        if (stage.list)
            msnav::spectra::AppendAverageReads(*stream, *stage.list, reads);
        else
            reads.push_back(stage.scan);
    }
    {
        CScanReadAheadScope ahead(stream, std::move(reads));
        for (Stage& stage : stages) {
            if (stage.list)
                handleMember(AverageSpectra(pRawfile, stage.list.get(), pParameters), stage.level);
            else if (CRawScan* single = SingleSpectrum(pRawfile, stage.scan, pParameters))
                handleMember(single, stage.level);
        }
    }

    if (m_bNormalize)
        sum.DivideByNormalized();
    CRawScan& result = sum.Result();
    if (!m_bLabelPrecursors) {
        FindMassPeaksIntensity(m_BioPeaks, m_nBioPeaks, &result);
    } else {
        // The precursors are looked for at the exact masses of the chain, each stage's at the mass its
        // own first scan isolated (the last of that scan's chain), the stages without a scan of their
        // own at those of the deepest stage's first scan, which holds every stage above it. The label's
        // two decimals stand in for a stage that no scan gives.
        double exact[kMaxLabelMasses];
        std::copy(pdMasses, pdMasses + kMaxLabelMasses, exact);
        if (!stages.empty()) {
            const Stage& deepest = stages.back();
            msnav::spectra::UseExactMasses(
                stream, msnav::spectra::FirstScanOf(deepest.list.get(), deepest.scan), exact,
                std::min(deepest.level - 1, kMaxLabelMasses), m_fMassTolerance);
        }
        for (const Stage& stage : stages) {
            if (stage.level < 2 || stage.level - 2 >= kMaxLabelMasses)
                continue;
            const double label = pdMasses[stage.level - 2];
            const double own = msnav::spectra::ExactLastStageMass(
                stream, msnav::spectra::FirstScanOf(stage.list.get(), stage.scan), stage.level, label,
                m_fMassTolerance);
            if (own != label)
                exact[stage.level - 2] = own;
        }
        FindPrecursorMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, exact, order, &result);
    }

    m_strCompositeFilter = msnav::filters::CompositeFilterText(
        msnav::filters::RawFilterOf(result), order, pdMasses, pParameters->dLowMass, pParameters->dHighMass);
    m_eSpectrumType = MSnSpectrumComposite;
    m_pCompositeScan = sum.Release();
    return m_pCompositeScan;
}
