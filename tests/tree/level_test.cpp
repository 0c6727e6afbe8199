// The level list of the tree by mass: first-match look-ups, checked against a scan from the front.
#include <gtest/gtest.h>

#include <random>

#include "tree/MSnLevel.h"

namespace {

// The first record of the given order that matches r at positions 0 to positions - 1.
int ScanFirstMatch(const CMSnLevel& levels, const MSnLevelInfo& r, int order, int positions, double t) {
    for (int i = 0; i < levels.GetSize(); ++i) {
        const MSnLevelInfo* h = levels.GetAt(i);
        if (h->nMSOrder != order)
            continue;
        bool match = true;
        for (int j = 0; j < positions && match; ++j)
            match = r.dPrecursorMass[j] - t <= h->dPrecursorMass[j] &&
                    r.dPrecursorMass[j] + t >= h->dPrecursorMass[j];
        if (match)
            return i;
    }
    return -1;
}

HTREEITEM Handle(int i) {
    return reinterpret_cast<HTREEITEM>((std::intptr_t)(i + 1) * 16);
}

} // namespace

TEST(CMSnLevel, LookUpsGiveTheFirstQualifyingRecordInListOrder) {
    for (double tolerance : {0.5, 0.25, 0.0, 2.0}) {
        std::mt19937 rng(77);
        std::uniform_int_distribution<int> order(2, 5), step(-6, 6);
        CMSnLevel levels;
        for (int n = 0; n < 300; ++n) {
            MSnLevelInfo probe;
            probe.nMSOrder = order(rng);
            for (int j = 0; j < probe.nMSOrder - 1; ++j)
                probe.dPrecursorMass[j] = 400.0 - 50.0 * j + 0.25 * step(rng);
            const int positions = probe.nMSOrder - 1;
            const int level = ScanFirstMatch(levels, probe, probe.nMSOrder, positions, tolerance);
            ASSERT_EQ(levels.FindLevel(&probe, tolerance) != 0, level >= 0);
            ASSERT_EQ(levels.GetLevelItem(&probe, tolerance), level >= 0 ? Handle(level) : nullptr);
            // The parent on k positions is a record of order k + 1, never one of another order.
            for (int k = 0; k <= positions; ++k) {
                const int parent = ScanFirstMatch(levels, probe, k + 1, k, tolerance);
                ASSERT_EQ(levels.GetParentItem(&probe, k, tolerance), parent >= 0 ? Handle(parent) : nullptr)
                    << "tolerance " << tolerance << " record " << n << " positions " << k;
            }
            if (level < 0) {
                auto* held = new MSnLevelInfo(probe);
                held->hItem = Handle(levels.GetSize());
                levels.Add(held);
            }
        }
        EXPECT_GT(levels.GetSize(), tolerance > 1.0 ? 5 : 20);
    }
}
