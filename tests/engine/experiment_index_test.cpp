// The experiment list answers look-ups through an index of first masses; the answer must always be the
// first match in list order, as a plain scan of the list finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/MSnExperiment.h"

namespace {

// The matching rule, applied by scanning the list from the front.
int ScanFirstMatch(const CMSnExperiment& list, const MSnExperimentInfo& r) {
    const double t = list.GetTolerance();
    const int k = std::min<int>(std::max(r.nMSOrder - 1, 0), kMaxPrecursors);
    for (int e = 0; e < list.GetSize(); ++e) {
        const MSnExperimentInfo* h = list.GetAt(e);
        if (h->nMSOrder != r.nMSOrder)
            continue;
        bool match = true;
        for (int j = 0; j < k && match; ++j)
            match = r.dPrecursorMass[j] - t <= h->dPrecursorMass[j] &&
                    r.dPrecursorMass[j] + t >= h->dPrecursorMass[j];
        if (match)
            return e;
    }
    return -1;
}

MSnExperimentInfo* RandomRecord(std::mt19937& rng) {
    // Masses on a quarter grid around 500 and 300, so that many experiments lie within tolerance of one
    // another and bounds are hit exactly; now and then a value no bucket can hold. Orders up to 6 give
    // chains longer than the index's keys, which must still be told apart by their later masses.
    std::uniform_int_distribution<int> order(2, 6), step(-8, 8), rare(0, 60);
    auto* r = new MSnExperimentInfo;
    r->nMSOrder = (short)order(rng);
    for (int j = 0; j < r->nMSOrder - 1; ++j)
        r->dPrecursorMass[j] = (j == 0 ? 500.0 : 300.0) + 0.25 * step(rng);
    switch (rare(rng)) {
    case 0:
        r->dPrecursorMass[0] = std::numeric_limits<double>::quiet_NaN();
        break;
    case 1:
        r->dPrecursorMass[0] = std::numeric_limits<double>::infinity();
        break;
    case 2:
        r->dPrecursorMass[0] = -1e300;
        break;
    case 3:
        r->dPrecursorMass[1] = std::numeric_limits<double>::infinity();
        break;
    case 4:
        r->dPrecursorMass[2] = std::numeric_limits<double>::quiet_NaN();
        break;
    default:
        break;
    }
    return r;
}

} // namespace

TEST(ExperimentIndex, AgreesWithAScanFromTheFrontForEveryTolerance) {
    for (float tolerance : {0.5f, 0.25f, 0.1f, 0.0f, -0.5f, 3.0f}) {
        std::mt19937 rng(1234);
        CMSnExperiment list;
        list.SetTolerance(tolerance);
        for (int n = 0; n < 800; ++n) {
            MSnExperimentInfo* probe = RandomRecord(rng);
            const int expected = ScanFirstMatch(list, *probe);
            ASSERT_EQ(list.FindExperiment(probe) != 0, expected >= 0) << tolerance << " at " << n;
            auto* scan = new MSnSpectraInfo{(double)n, n};
            const int index = list.AddToExperiment(probe, scan);
            ASSERT_EQ(index, expected) << tolerance << " at " << n;
            if (index < 0) {
                delete scan;
                list.AddExperiment(probe, new MSnSpectraInfo{(double)n, n});
            } else {
                delete probe;
            }
        }
        EXPECT_GT(list.GetSize(), 10);
    }
}

TEST(ExperimentIndex, FollowsAChangedToleranceAndAShrunkList) {
    CMSnExperiment list;
    list.SetTolerance(0.1f);
    auto record = [](double mass) {
        auto* r = new MSnExperimentInfo;
        r->nMSOrder = 2;
        r->dPrecursorMass[0] = mass;
        return r;
    };
    list.AddExperiment(record(500.0), nullptr);
    list.AddExperiment(record(500.4), nullptr);
    MSnExperimentInfo* probe = record(500.3);
    EXPECT_EQ(list.AddToExperiment(probe, nullptr), 1);
    list.SetTolerance(0.5f);
    EXPECT_EQ(list.AddToExperiment(probe, nullptr), 0) << "the earlier experiment is now within tolerance";
    for (int i = 0; i < list.GetSize(); ++i)
        delete list.GetAt(i);
    list.RemoveAll();
    EXPECT_FALSE(list.FindExperiment(probe));
    list.AddExperiment(record(600.0), nullptr);
    EXPECT_FALSE(list.FindExperiment(probe));
    list.AddExperiment(record(500.2), nullptr);
    EXPECT_EQ(list.AddToExperiment(probe, nullptr), 1);
    delete probe;
}

// A scan joins its experiment unless the experiment already holds it (same number and time), in
// whatever order the scans come: ascending, then in a shuffled order with repeats, as a stream that
// orders its scans otherwise or names some twice gives them.
TEST(ExperimentIndex, RefusesExactlyTheScansTheExperimentHolds) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> scanOf(1, 60), timeOf(0, 2);
    CMSnExperiment list;
    list.SetTolerance(0.5f);
    auto record = [] {
        auto* r = new MSnExperimentInfo;
        r->nMSOrder = 2;
        r->dPrecursorMass[0] = 500.0;
        return r;
    };
    list.AddExperiment(record(), new MSnSpectraInfo{0.0, 1});
    MSnExperimentInfo* probe = record();
    for (int n = 0; n < 2000; ++n) {
        // The first hundred ascending (the usual walk), the rest anywhere, often repeated.
        const int number = n < 100 ? n + 2 : scanOf(rng);
        auto* scan = new MSnSpectraInfo{n < 100 ? 0.0 : (double)timeOf(rng), number};
        const CMSnSpectra& spectra = list.GetAt(0)->Spectra;
        const bool held = spectra.HasScan(scan) != FALSE;
        const int before = spectra.GetSize();
        ASSERT_EQ(list.AddToExperiment(probe, scan), 0);
        ASSERT_EQ(spectra.GetSize(), before + (held ? 0 : 1)) << "scan " << number << " at " << n;
        if (held)
            delete scan;
    }
    delete probe;
}
