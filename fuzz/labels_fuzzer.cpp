// Fills a tree with arbitrary labels and hands every item to the label readers: the four overloads of
// ParseSelectedForScans, the composite and total composite computations, and retrieval by filter text,
// on a small run. Every line of the input is one item: its first byte gives the item's depth (a digit,
// at most one deeper than the item before), the rest is its label; the first line's first byte also
// chooses whether the tree shows scan items.
#include <cstdint>
#include <memory>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "fuzz/FuzzSupport.h"
#include "rawfile/rawfile.h"

namespace {

struct Host {
    CWinApp app;
    CFrameWnd frame;
    CTreeCtrl tree;
    std::unique_ptr<CRawfile> raw;

    Host() {
        frame.Create(nullptr, L"fuzz");
        app.m_pMainWnd = &frame;
        tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
        raw = std::make_unique<CRawfile>(CString(fuzzing::FixtureRun().c_str()), 0);
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

void FillTree(CTreeCtrl& tree, const std::vector<std::string>& lines) {
    std::vector<HTREEITEM> path; // the latest item at each depth
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        std::size_t depth =
            (unsigned char)line[0] >= '0' && (unsigned char)line[0] <= '9' ? line[0] - '0' : 0;
        if (depth > path.size())
            depth = path.size();
        const HTREEITEM parent = depth == 0 ? TVI_ROOT : path[depth - 1];
        const HTREEITEM item = tree.InsertItem(fuzzing::WideText(line.substr(1)), 11, 11, parent, TVI_LAST);
        path.resize(depth);
        path.push_back(item);
    }
}

void Delete(CRawScan* scan) {
    delete scan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    if (host.raw->GetOpenError() != 0)
        return 0;
    const std::vector<std::string> lines = fuzzing::Lines(data, size);
    host.tree.DeleteAllItems();
    FillTree(host.tree, lines);

    CMSnData engine(&host.tree);
    engine.SetAnalysisInfo(host.raw.get(), 0.5f, 0, 0.0, 0.0);
    engine.SetIncludeSingleScanState(size > 0 && (data[0] & 0x80) == 0);
    engine.SetNormalizeState(size > 1 && (data[1] & 0x80) != 0);

    std::vector<HTREEITEM> items;
    msnav::WalkPreOrder(host.tree, [&](HTREEITEM item) {
        items.push_back(item);
        return true;
    });

    for (HTREEITEM item : items) {
        double masses[9] = {};
        engine.ParseSelectedForScans(item, masses);
        int scan = 0, order = 0;
        double mass = 0.0;
        engine.ParseSelectedForScans(item, scan, mass, order);

        double chain[9] = {};
        CMSnSpectra list;
        const MSnSpectrumType kind = engine.ParseSelectedForScans(item, scan, chain, &list);
        CMSnSpectra averaged;
        double lastMass = 0.0;
        int lastOrder = 0;
        engine.ParseSelectedForScans(item, &averaged, &lastMass, &lastOrder);
        engine.ParseSelectedForScans(item, &averaged, nullptr, nullptr);

        // As a host prepares them before a computation: an empty extent, no window.
        MSnParameters parameters{1000000.0, 0.0, 1000000.0, 0.0, 0.0, 0.0, 1000000, 0, 0, false};
        bool centroid = true;
        switch (kind) {
        case MSnSpectrumComposite:
            Delete(engine.CompositeSpectra(host.raw.get(), chain, &parameters, centroid));
            break;
        case MSnSpectrumTotalComposite: {
            Delete(engine.TotalCompositeSpectra(host.raw.get(), chain[0], &parameters, centroid));
            CString filter;
            Delete(engine.TotalCompositeSpectra(host.raw.get(), filter, chain[0], 0.0, 100.0));
            break;
        }
        default:
            break;
        }
        CString label = host.tree.GetItemText(item);
        int scans = 0, first = 0, last = 0;
        double firstTime = 0.0, lastTime = 0.0;
        Delete(engine.UseMSnFilter(host.raw.get(), &label, scans, first, last, firstTime, lastTime));
        int peaks = 0;
        engine.GetBioPeakInfo(peaks);
    }
    return 0;
}
