// On the bundled sample run: every processing filter text rebuilds, through UseMSnFilter, the spectrum
// that selecting its item in the host's tree gives.
#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;
using A = MSnDataTestAccess;

namespace {

const char* const kSample = MSNAV_SOURCE_DIR "/examples/sample.mzML";

struct Spectrum {
    std::vector<std::pair<double, double>> peaks;
    std::vector<Label> labels;
    MSnSpectrumType kind = MSnSpectrumNone;
    int scans = 0, first = 0, last = 0;
    double firstTime = 0.0, lastTime = 0.0;
};

// The labels that belong to a spectrum: an average has none of its own (the engine's list still holds
// those of the last composite, which UseMSnFilter forgets).
std::vector<Label> LabelsOf(CMSnData& data, MSnSpectrumType kind) {
    return kind == MSnSpectrumAverage ? std::vector<Label>{} : Labels(data);
}

// What the host gets by selecting the item: it parses it, then calls the computation for its kind.
Spectrum Select(CMSnData& data, CTreeCtrl& tree, CRawfile* file, const CString& text) {
    Spectrum out;
    HTREEITEM item = Find(tree, text);
    EXPECT_NE(item, nullptr) << text.ToUtf8();
    if (item == nullptr)
        return out;
    int scan = 0;
    double masses[9] = {};
    CMSnSpectra list;
    MSnParameters p = FreshParameters();
    bool centroid = true;
    std::unique_ptr<CRawScan> result;
    switch (data.ParseSelectedForScans(item, scan, masses, &list)) {
    case MSnSpectrumAverage:
        result.reset(data.AverageSpectra(file, &list, &p));
        break;
    case MSnSpectrumComposite:
        EXPECT_EQ(data.ParseSelectedForScans(item, masses), MSnSpectrumComposite);
        result.reset(data.CompositeSpectra(file, masses, &p, centroid));
        break;
    case MSnSpectrumTotalComposite:
        result.reset(data.TotalCompositeSpectra(file, masses[0], &p, centroid));
        break;
    default:
        ADD_FAILURE() << "not a spectrum item: " << text.ToUtf8();
    }
    if (result == nullptr)
        return out;
    out.peaks = Peaks(*result);
    out.kind = data.GetMSnSpectrumType();
    out.labels = LabelsOf(data, out.kind);
    out = {out.peaks, out.labels, out.kind, p.nScans, p.nFirstScan, p.nLastScan, p.dFirstTime, p.dLastTime};
    return out;
}

Spectrum Rebuild(CMSnData& data, CRawfile* file, const CString& text) {
    Spectrum out;
    CString filter = text;
    std::unique_ptr<CRawScan> result(
        data.UseMSnFilter(file, &filter, out.scans, out.first, out.last, out.firstTime, out.lastTime));
    EXPECT_NE(result, nullptr) << text.ToUtf8();
    if (result == nullptr)
        return out;
    out.peaks = Peaks(*result);
    out.kind = data.GetMSnSpectrumType();
    out.labels = LabelsOf(data, out.kind);
    return out;
}

void ExpectSame(const Spectrum& a, const Spectrum& b, const std::string& what) {
    EXPECT_EQ(a.peaks, b.peaks) << what;
    EXPECT_EQ(a.labels, b.labels) << what;
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.scans, b.scans) << what;
    EXPECT_EQ(a.first, b.first) << what;
    EXPECT_EQ(a.last, b.last) << what;
    EXPECT_EQ(a.firstTime, b.firstTime) << what;
    EXPECT_EQ(a.lastTime, b.lastTime) << what;
}

} // namespace

TEST_F(HostFixture, EveryProcessingFilterOfTheSampleRebuildsTheSpectrumOfItsItem) {
    CRawfile file(CString(kSample), 0);
    ASSERT_EQ(file.GetOpenError(), 0);
    int kinds[5] = {};
    for (bool normalise : {false, true}) {
        for (bool showScans : {false, true}) {
            data.SetNormalizeState(normalise);
            data.RetrieveMSnInfo(&file);
            ShowScans(showScans);
            data.FillTree();
            CStringArray filters;
            data.GetProcessingFilters(&filters);
            ASSERT_GT(filters.GetSize(), 0);
            for (int i = 0; i < filters.GetSize(); ++i) {
                const CString text = filters.GetAt(i);
                const std::string what =
                    text.ToUtf8() + (normalise ? " normalised" : "") + (showScans ? " with scan items" : "");
                const Spectrum selected = Select(data, tree, &file, text);
                ASSERT_FALSE(selected.peaks.empty()) << what;
                ++kinds[selected.kind];
                ExpectSame(selected, Rebuild(data, &file, text), what + ", host's tree");

                // Without a tree on screen: discovery and a hidden tree of the call's own.
                CMSnData alone;
                alone.SetNormalizeState(normalise);
                ExpectSame(selected, Rebuild(alone, &file, text), what + ", no tree");
            }
        }
    }
    // The sample offers every kind of processing filter.
    EXPECT_GT(kinds[MSnSpectrumAverage], 0);
    EXPECT_GT(kinds[MSnSpectrumComposite], 0);
    EXPECT_GT(kinds[MSnSpectrumTotalComposite], 0);
}
