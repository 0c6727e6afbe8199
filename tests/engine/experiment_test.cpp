/*
 * Pins down when a scan belongs to an experiment already in the list and when it is refused as a
 * duplicate. Each matching test sets a tolerance, fills the list with AddExperiment and then asks
 * with a probe record through FindExperiment or AddToExperiment. Probes and refused scans stay
 * with the caller, so the tests delete them; scans that were taken are left to the list.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/MSnExperiment.h"

namespace {

// Fills the mass slots from the front and does not check the count, so callers must pass no more
// masses than the array holds, twelve at most here.
MSnExperimentInfo* Record(int order, std::initializer_list<double> masses) {
    auto* r = new MSnExperimentInfo;
    r->nMSOrder = (short)order;
    int i = 0;
    for (double m : masses)
        r->dPrecursorMass[i++] = m;
    return r;
}

// Takes the number first, while the struct it fills has the time first.
MSnSpectraInfo* Scan(int number, double time) {
    return new MSnSpectraInfo{time, number};
}

} // namespace

TEST(MatchingRule, BoundsAreInclusiveInDoublePrecisionOnAFloatTolerance) {
    struct Case {
        // The halves are exact in binary, so 500.5 and 499.5 fall precisely on the bounds 500 ±
        // 0.5, and 0.01 further out must fail.
        double held, probe;
        bool match;
    } cases[] = {{500.5, 500.0, true}, {499.5, 500.0, true}, {500.51, 500.0, false}, {499.49, 500.0, false}};
    for (const Case& c : cases) {
        CMSnExperiment list;
        list.SetTolerance(0.5f);
        list.AddExperiment(Record(2, {c.held}), Scan(1, 1.0));
        MSnExperimentInfo* probe = Record(2, {c.probe});
        EXPECT_EQ(list.FindExperiment(probe) != 0, c.match) << c.held;
        delete probe;
    }
    // 0.1f widened is 0.100000001490116...: 500.1 lies inside it only because the float is wider.
    CMSnExperiment list;
    list.SetTolerance(0.1f);
    EXPECT_DOUBLE_EQ(list.GetTolerance(), (double)0.1f);
    list.AddExperiment(Record(2, {500.0}), nullptr);
    MSnExperimentInfo* probe = Record(2, {500.1});
    EXPECT_TRUE(list.FindExperiment(probe));
    delete probe;
}

TEST(MatchingRule, OrderAndEveryChainMassMustMatchTheFirstScanOfTheExperiment) {
    CMSnExperiment list;
    list.SetTolerance(0.5f);
    EXPECT_EQ(list.AddExperiment(Record(3, {500.0, 300.0}), Scan(1, 1.0)), 0);
    MSnExperimentInfo* ms2 = Record(2, {500.0});
    // The first mass matches and the second is 50 off, so a look-up by first mass alone would
    // wrongly accept it.
    MSnExperimentInfo* other = Record(3, {500.0, 350.0});
    MSnExperimentInfo* further = Record(3, {500.4, 300.4, 999.0}); // a third slot plays no part
    EXPECT_FALSE(list.FindExperiment(ms2));
    EXPECT_FALSE(list.FindExperiment(other));
    EXPECT_TRUE(list.FindExperiment(further));
    delete ms2;
    delete other;
    delete further;
}

TEST(MatchingRule, FirstMatchInListOrderAndDuplicatesAreRefused) {
    CMSnExperiment list;
    list.SetTolerance(0.5f);
    MSnExperimentInfo* probe = Record(2, {500.0});
    MSnSpectraInfo* stray = Scan(9, 9.0);
    EXPECT_FALSE(list.FindExperiment(probe));
    EXPECT_EQ(list.AddToExperiment(probe, stray), -1); // empty list: the scan is not taken
    delete stray;

    list.AddExperiment(Record(2, {500.0}), Scan(1, 1.0));
    list.AddExperiment(Record(2, {500.8}), Scan(3, 3.0));
    MSnSpectraInfo* second = Scan(2, 2.0);
    // The probe is 0.4 from both 500.0 and 500.8, so distance cannot decide and list order must.
    probe->dPrecursorMass[0] = 500.4; // within both experiments: the earlier one wins
    EXPECT_EQ(list.AddToExperiment(probe, second), 0);
    MSnSpectraInfo* duplicate = Scan(2, 2.0);
    EXPECT_EQ(list.AddToExperiment(probe, duplicate), 0); // index still returned, scan not taken
    delete duplicate;
    EXPECT_EQ(list[0]->Spectra.GetSize(), 2);
    EXPECT_EQ(list[1]->Spectra.GetSize(), 1);
    delete probe;
}

TEST(MatchingRule, OrdersBeyondThirteenNeverReadPastTheTwelfthMass) {
    CMSnExperiment list;
    list.SetTolerance(0.5f);
    // Order 20 would call for 19 masses, but only twelve are stored, so the comparison has to stop
    // there.
    MSnExperimentInfo* deep = Record(20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    list.AddExperiment(deep, Scan(1, 1.0));
    MSnExperimentInfo* probe = Record(20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_TRUE(list.FindExperiment(probe)); // sanitizers catch a read past the array
    // Off by 1.0 against a tolerance of 0.5, which shows that the twelfth mass is still compared
    // and the limit does not stop one short.
    probe->dPrecursorMass[11] = 13.0;
    EXPECT_FALSE(list.FindExperiment(probe));
    delete probe;
}

TEST(CMSnSpectra, HasScanComparesTimeAndNumberExactly) {
    CMSnSpectra list;
    MSnSpectraInfo probe{1.5, 7};
    EXPECT_FALSE(list.HasScan(&probe));
    list.Append(Scan(7, 1.5));
    EXPECT_TRUE(list.HasScan(&probe));
    // No tolerance applies here: a ten-millionth more in time makes it another scan.
    probe.dRetentionTime = 1.5000001;
    EXPECT_FALSE(list.HasScan(&probe));
}

TEST(MatchingRule, DuplicatesAreRefusedWhereverTheyStandInTheList) {
    CMSnExperiment list;
    list.SetTolerance(0.5f);
    list.AddExperiment(Record(2, {500.0}), Scan(10, 1.0));
    MSnExperimentInfo* probe = Record(2, {500.0});
    // (number, time, taken): numbers out of order, an equal number at another time, repeats of the
    // first, a middle and the latest scan.
    const struct {
        int number;
        double time;
        bool taken;
    } steps[] = {{20, 2.0, true}, {5, 0.5, true},  {10, 1.0, false}, {20, 2.0, false}, {5, 0.5, false},
                 {20, 2.5, true}, {30, 3.0, true}, {5, 0.5, false},  {30, 3.0, false}};
    // Counts the scan numbered 10 that AddExperiment put in. Four of the nine steps are taken, so
    // it ends at 5.
    int expected = 1;
    for (const auto& step : steps) {
        MSnSpectraInfo* scan = Scan(step.number, step.time);
        EXPECT_EQ(list.AddToExperiment(probe, scan), 0);
        const CMSnSpectra& spectra = list[0]->Spectra;
        // The returned index is 0 whether or not the scan is taken, so it cannot tell the two
        // apart. A taken scan goes to the end of the list, and comparing the last pointer shows
        // who must delete it.
        const bool taken = spectra.GetAt(spectra.GetSize() - 1) == scan;
        EXPECT_EQ(taken, step.taken) << step.number << " at " << step.time;
        if (taken)
            ++expected;
        else
            delete scan;
    }
    EXPECT_EQ(list[0]->Spectra.GetSize(), expected);
    delete probe;
}
