// Total composite spectra: everything measured for one MS2 precursor mass.
#include <memory>
#include <vector>

#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "msnspectra/AverageReads.h"
#include "msnspectra/CompositeSum.h"
#include "msnspectra/ExactPrecursors.h"
#include "msnspectra/FilterTexts.h"
#include "msnspectra/ScanWindow.h"
#include "rawfile/rawfile.h"
#include "tree/Labels.h"
#include "tree/TreeCaches.h"

using namespace msnav::labels;

namespace {

enum class MemberKind { Average, Single };

// One member of a total composite as its item selects it: the scans of an average, or the scan of a
// single spectrum, and the last precursor mass and MS order that its label gave.
struct Selection {
    MemberKind kind = MemberKind::Single;
    bool firstPass = false;
    std::unique_ptr<CMSnSpectra> list; // an average's scans
    int scan = 0;                      // a single spectrum's scan
    double dMass = 0.0;
    int nOrder = 0;
};

// One member of a total composite: its spectrum (null when the window kept it out) and the last
// precursor mass and MS order that its label gave.
struct Member {
    std::unique_ptr<CRawScan> scan;
    double dMass = 0.0;
    int nOrder = 0;
};

Selection SelectMember(CMSnData& engine, HTREEITEM hItem, MemberKind kind, bool firstPass) {
    Selection selection;
    selection.kind = kind;
    selection.firstPass = firstPass;
    if (kind == MemberKind::Average) {
        selection.list = std::make_unique<CMSnSpectra>();
        engine.ParseSelectedForScans(hItem, selection.list.get(), &selection.dMass, &selection.nOrder);
    } else {
        engine.ParseSelectedForScans(hItem, selection.scan, selection.dMass, selection.nOrder);
    }
    return selection;
}

Member ComputeMember(CMSnData& engine, CRawfile* pRawfile, Selection& selection, MSnParameters* pParameters) {
    Member member;
    member.dMass = selection.dMass;
    member.nOrder = selection.nOrder;
    if (selection.kind == MemberKind::Average)
        member.scan.reset(engine.AverageSpectra(pRawfile, selection.list.get(), pParameters));
    else
        member.scan.reset(engine.SingleSpectrum(pRawfile, selection.scan, pParameters));
    return member;
}

// Walks the tree for the members of the total composite of an MS2 precursor mass. Pass 1 gives the
// MS2 member of every top-level MS2 item within tolerance; pass 2 walks in pre-order from the first
// such item and gives every average and single spectrum until a total composite item.
template <class OnMember>
void WalkMembers(msnav::PrecursorChildren& precursors, const CTreeCtrl& tree, double dMass, float fTolerance,
                 OnMember&& onMember) {
    HTREEITEM firstMatch = nullptr;
    for (HTREEITEM top :
         precursors.PrecursorChildrenWithin(tree, TVI_ROOT, 2, dMass - fTolerance, dMass + fTolerance)) {
        if (firstMatch == nullptr)
            firstMatch = top;
        for (HTREEITEM child = tree.GetChildItem(top); child != nullptr;
             child = tree.GetNextSiblingItem(child)) {
            const CString childLabel = tree.GetItemText(child);
            if (StartsWith(childLabel, kAverageMember)) {
                onMember(child, MemberKind::Average, true);
                break;
            }
            if (StartsWith(childLabel, kSingle)) {
                onMember(child, MemberKind::Single, true);
                break;
            }
        }
    }
    if (firstMatch == nullptr)
        return;
    for (HTREEITEM item = firstMatch; item != nullptr; item = msnav::NextInPreOrder(tree, item)) {
        const CString label = tree.GetItemText(item);
        if (StartsWith(label, kAverageMember))
            onMember(item, MemberKind::Average, false);
        else if (StartsWith(label, kSingle))
            onMember(item, MemberKind::Single, false);
        else if (StartsWith(label, kTotalMember))
            break;
    }
}

// The members of the total composite in the order they are summed, each read from its label once.
std::vector<Selection> SelectMembers(CMSnData& engine, msnav::PrecursorChildren& precursors,
                                     const CTreeCtrl& tree, double dMass, float fTolerance) {
    std::vector<Selection> members;
    WalkMembers(precursors, tree, dMass, fTolerance, [&](HTREEITEM hItem, MemberKind kind, bool firstPass) {
        members.push_back(SelectMember(engine, hItem, kind, firstPass));
    });
    return members;
}

// Every scan read for the members, in the order of the reads: named ahead of them, so that they are
// decoded on worker threads while the sum is taken.
std::vector<int> ReadsOf(const CVirtualMS* stream, const std::vector<Selection>& members) {
    std::vector<int> reads;
    if (stream == nullptr)
        return reads;
    for (const Selection& selection : members) {
        if (selection.kind == MemberKind::Average)
            msnav::spectra::AppendAverageReads(*stream, *selection.list, reads);
        else
            reads.push_back(selection.scan);
    }
    return reads;
}

} // namespace

CRawScan* CMSnData::TotalCompositeSpectra(CRawfile* pRawfile, double dMass, MSnParameters* pParameters,
                                          bool& bCentroid) {
    bCentroid = true;
    m_strCompositeFilter.Empty();
    m_nBioPeaks = 0;
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    msnav::spectra::CompositeSum sum(stream);
    std::vector<MSnPrecursor> precursors;

    auto onMember = [&](Selection& selection) {
        Member member = ComputeMember(*this, pRawfile, selection, pParameters);
        // Each member's precursor is labelled at its exact mass, that of the member's first scan.
        if (member.dMass > 0.0 && member.nOrder > 0 &&
            precursors.size() < static_cast<std::size_t>(kMaxBioPeaks))
            precursors.push_back(
                {msnav::spectra::ExactLastStageMass(
                     stream, msnav::spectra::FirstScanOf(selection.list.get(), selection.scan), member.nOrder,
                     member.dMass, m_fMassTolerance),
                 member.nOrder});
        CRawScan* scan = member.scan.get();
        if (scan == nullptr)
            return;
        if (m_bNormalize)
            NormalizeSpectra(scan, sum.dReference, sum.bFirstNormalized);
        if (!m_bLabelPrecursors)
            FindMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, member.nOrder, sum.dReference, member.dMass,
                                 sum.bFirstNormalized, scan);
        // Pass 1 keeps the MS2 spectrum of the last matching MS2 item; pass 2 sums.
        if (selection.firstPass)
            sum.Replace(*scan, m_bNormalize);
        else
            sum.Add(*scan, bCentroid, m_bNormalize);
    };
    // Without a tree there are no members: the result stays empty, still labelled and described.
    if (m_pTree != nullptr) {
        std::vector<Selection> members =
            SelectMembers(*this, TreeCaches().precursors, *m_pTree, dMass, m_fMassTolerance);
        CScanReadAheadScope ahead(stream, ReadsOf(stream, members));
        for (Selection& selection : members)
            onMember(selection);
    }

    if (m_bNormalize)
        sum.DivideByNormalized();
    CRawScan& result = sum.Result();
    if (!m_bLabelPrecursors)
        FindMassPeaksIntensity(m_BioPeaks, m_nBioPeaks, &result);
    else
        FindPrecursorMassPeaksToLabel(m_BioPeaks, m_nBioPeaks, precursors.data(),
                                      static_cast<int>(precursors.size()), &result);

    m_strCompositeFilter = msnav::filters::TotalCompositeFilterText(msnav::filters::RawFilterOf(result),
                                                                    dMass, result.GetScanIndexEntry());
    m_eSpectrumType = MSnSpectrumTotalComposite;
    m_pCompositeScan = sum.Release();
    return m_pCompositeScan;
}

CRawScan* CMSnData::TotalCompositeSpectra(CRawfile* pRawfile, CString& strFilter, double dMass, double dStart,
                                          double dEnd) {
    // A hidden tree whose window could not be made holds nothing to walk: nothing is computed.
    std::unique_ptr<CTreeCtrl> hidden(CreateTemporaryTreeControl(true));
    if (hidden == nullptr || hidden->GetSafeHwnd() == nullptr)
        return nullptr;

    // Selection parsing reads item labels from m_pTree, so the hidden tree stands in for the host's
    // tree while it is walked; it holds every scan item, so no further hidden tree is needed. Both are
    // restored on every way out.
    struct Restore {
        CTreeCtrl*& tree;
        CTreeCtrl* savedTree;
        bool& includeScans;
        bool savedIncludeScans;
        ~Restore() {
            tree = savedTree;
            includeScans = savedIncludeScans;
        }
    } restore{m_pTree, m_pTree, m_bIncludeSingleScan, m_bIncludeSingleScan};
    m_pTree = hidden.get();
    m_bIncludeSingleScan = true;

    // The text goes to the caller's string; the engine's own text is left to the member computations.
    strFilter.Empty();
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    msnav::spectra::CompositeSum sum(stream);
    MSnParameters parameters = msnav::spectra::FreshParameters(true, dStart, dEnd);
    bool centroid = true; // kept by no one: this overload reports no data mode

    auto onMember = [&](Selection& selection) {
        Member member = ComputeMember(*this, pRawfile, selection, &parameters);
        CRawScan* scan = member.scan.get();
        if (scan == nullptr)
            return;
        NormalizeSpectra(scan, sum.dReference, sum.bFirstNormalized);
        if (selection.firstPass)
            sum.Replace(*scan, true);
        else
            sum.Add(*scan, centroid, true);
    };
    {
        std::vector<Selection> members =
            SelectMembers(*this, TreeCaches().precursors, *hidden, dMass, m_fMassTolerance);
        CScanReadAheadScope ahead(stream, ReadsOf(stream, members));
        for (Selection& selection : members)
            onMember(selection);
    }

    sum.DivideByNormalized();
    strFilter = msnav::filters::TotalCompositeFilterText(msnav::filters::RawFilterOf(sum.Result()), dMass,
                                                         sum.Result().GetScanIndexEntry());
    return sum.Release();
}
