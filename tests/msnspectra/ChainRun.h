// A small run with one precursor chain branching into two MS3 precursors and an MS4, and the host that
// has analysed it: the fixture of the composite, total composite and retrieval tests.
//
//   scan  order  chain                    time  data      peaks (m/z:intensity)
//   1     1                               0.5   centroid
//   2     2      445.12                   1.0   centroid  150:100 445.1:50 500:10
//   3     3      445.12 300.10            1.1   centroid  120:200 250:800 300:60
//   4     3      445.12 250.05            1.2   profile   100:10 100.5:20 101:10
//   5     2      445.12                   1.3   centroid  150:300 160:100
//   6     3      445.12 300.10            1.4   centroid  120:100 130:400
//   7     4      445.12 300.10 250.00     1.5   centroid  90:50
//   8     2      600.00                   2.0   profile   100:1 100.5:2 101:1
//   9     2      700.00                   2.5   profile   200:4 200.5:8 201:4
//   10    3      700.00 350.00            2.6   centroid  180:30
//
// In the tree by mass: MS2 445.12 with its average (2-5), the MS3 items 250.05 (single 4) and 300.10
// (average 3-6, with the MS4 item 250.00, single 7) and a total composite item; MS2 600.00 (single 8);
// MS2 700.00 (single 9) with MS3 350.00 (single 10).
#pragma once

#include "tests/msnspectra/MsnSpectraTestSupport.h"
#include "tests/msnspectra/RecordingStream.h"
#include "tests/msnspectra/RunSupport.h"

namespace spectratest {

inline fixtures::ScanSpec ChainScan(int order, std::vector<double> chain, double time,
                                    std::vector<fixtures::Peak> peaks, bool profile = false) {
    fixtures::ScanSpec scan;
    scan.msOrder = order;
    scan.chain = std::move(chain);
    scan.time = time;
    scan.peaks = std::move(peaks);
    scan.profile = profile;
    return scan;
}

inline fixtures::RunSpec ChainRunSpec() {
    fixtures::RunSpec run;
    run.scans = {
        Ms1(0.5),
        ChainScan(2, {445.12}, 1.0, {{150, 100}, {445.1, 50}, {500, 10}}),
        ChainScan(3, {445.12, 300.10}, 1.1, {{120, 200}, {250, 800}, {300, 60}}),
        ChainScan(3, {445.12, 250.05}, 1.2, {{100, 10}, {100.5, 20}, {101, 10}}, true),
        ChainScan(2, {445.12}, 1.3, {{150, 300}, {160, 100}}),
        ChainScan(3, {445.12, 300.10}, 1.4, {{120, 100}, {130, 400}}),
        ChainScan(4, {445.12, 300.10, 250.00}, 1.5, {{90, 50}}),
        ChainScan(2, {600.00}, 2.0, {{100, 1}, {100.5, 2}, {101, 1}}, true),
        ChainScan(2, {700.00}, 2.5, {{200, 4}, {200.5, 8}, {201, 4}}, true),
        ChainScan(3, {700.00, 350.00}, 2.6, {{180, 30}}),
    };
    return run;
}

// The host after discovery on the chain run, with its tree filled by mass.
struct ChainHost : HostFixture {
    std::unique_ptr<OpenRun> run;

    void SetUp() override {
        HostFixture::SetUp();
        run = std::make_unique<OpenRun>(ChainRunSpec(), "spectra-chain.mzML");
        data.SetAnalysisInfo(run->File(), 0.5f, 0, 0.0, 0.0);
        ASSERT_TRUE(data.Search());
        ShowScans(false);
        data.FillTree();
    }
    void TearDown() override {
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
        run.reset();
        HostFixture::TearDown();
    }
    CRawfile* File() { return run->File(); }
};

// Hand-built trees over the chain run, scan items shown, to reach the corners of the walks; the
// scans read are recorded.
template <class Host> struct HandBuilt : Host {
    std::vector<int> reads;
    void SetUp() override {
        Host::SetUp();
        this->tree.DeleteAllItems();
        this->ShowScans(true);
        RecordReads(*this->File(), reads);
    }
    HTREEITEM Level(int order, double mass, HTREEITEM parent = TVI_ROOT) {
        CString label;
        label.Format(L"MS%d precursor %.2f", order, mass);
        return this->Item(label, parent);
    }
    void Single(HTREEITEM parent, int order, double mass, int scan) {
        CString label;
        label.Format(L"Single spectrum MS%d %.2f (%d)", order, mass, scan);
        this->Item(label, parent);
    }
};

struct Label {
    double mass;
    double intensity;
    std::wstring text;
    bool operator==(const Label&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Label& l) {
    return out << "{" << l.mass << ", " << l.intensity << ", " << CString(l.text).ToUtf8() << "}";
}

inline std::vector<Label> Labels(CMSnData& data) {
    int n = 0;
    const stBioPeakInfo* labels = data.GetBioPeakInfo(n);
    std::vector<Label> out;
    for (int i = 0; i < n; ++i)
        out.push_back({labels[i].dMass, labels[i].dIntensity, labels[i].szLabel});
    return out;
}

} // namespace spectratest
