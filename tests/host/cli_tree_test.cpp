// msnav tree and msnav filters, run as a user runs them, on a run-builder run.
#include <gtest/gtest.h>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;

namespace {

// The body expected for the whole run when no option is given. Each level adds a "|  " before the
// "|__" of its line. The number in parentheses is a scan: "(4)" is one scan, while "(2-10)" gives
// the first and last scan of an average and not a full range, since the item list below puts only
// scans 2, 6 and 10 in it.
const char* const kSummary = "MS2 precursor 445.12\n"
                             "|__MS3 precursor 250.05\n"
                             "|  |__Composite spectrum MS3 445.12,250.05\n"
                             "|  |__Single spectrum MS3 445.12,250.05 (4)\n"
                             "|__MS3 precursor 300.10\n"
                             "|  |__Composite spectrum MS3 445.12,300.10\n"
                             "|  |__Average spectrum MS3 445.12,300.10 (3-7)\n"
                             "|__Total composite spectrum for 445.12\n"
                             "|__Average spectrum MS2 445.12 (2-10)\n"
                             "MS2 precursor 445.52\n"
                             "|__Single spectrum MS2 445.52 (11)\n"
                             "MS2 precursor 520.30\n"
                             "|__Single spectrum MS2 520.30 (8)\n";

// Runs msnav and expects success with nothing on standard error.
} // namespace

// Siblings come in rising precursor mass, 250.05 before 300.10 and 445.52 before 520.30, although
// scan 3 (300.10) was taken before scan 4 (250.05) and scan 8 (520.30) before scan 11 (445.52).
TEST(HostTreeCommand, SummaryOfTheRunByPrecursorMass) {
    REQUIRE_MSNAV();
    // The date is read before the program starts and handed to IsSummary beside the body, so
    // kSummary can stay a constant text.
    std::string date = DateLine();
    ProcessResult r = Succeeds({"tree", SmallRun()});
    EXPECT_TRUE(IsSummary(r.out, kSummary, date)) << r.out;
}

// The difference of 445.52 and 445.12 is 0.40, so a tolerance of 0.5 joins them and scan 11
// extends the average to (2-11). The window 0.25:0.75 keeps scans 3, 4, 6 and 7, which leaves the
// MS3 groups whole but turns the MS2 average into the single scan 6. From 0.75 on only scans 8, 10
// and 11 remain; with no MS3 scan left, the total composite goes too.
TEST(HostTreeCommand, OptionsNarrowAndRegroupTheExperiments) {
    REQUIRE_MSNAV();
    // The body is the complete expected tree and not a fragment, so a row also fails when an
    // experiment outside its window is still printed.
    struct Case {
        std::vector<std::string> options;
        const char* body;
    } cases[] = {
        // The run's own resolution (0.3) keeps 445.52 apart; 0.5 groups it with 445.12.
        {{"--tolerance", "0.5"},
         "MS2 precursor 445.12\n"
         "|__MS3 precursor 250.05\n"
         "|  |__Composite spectrum MS3 445.12,250.05\n"
         "|  |__Single spectrum MS3 445.12,250.05 (4)\n"
         "|__MS3 precursor 300.10\n"
         "|  |__Composite spectrum MS3 445.12,300.10\n"
         "|  |__Average spectrum MS3 445.12,300.10 (3-7)\n"
         "|__Total composite spectrum for 445.12\n"
         "|__Average spectrum MS2 445.12 (2-11)\n"
         "MS2 precursor 520.30\n"
         "|__Single spectrum MS2 520.30 (8)\n"},
        {{"--time", "0.25:0.75"},
         "MS2 precursor 445.12\n"
         "|__MS3 precursor 250.05\n"
         "|  |__Composite spectrum MS3 445.12,250.05\n"
         "|  |__Single spectrum MS3 445.12,250.05 (4)\n"
         "|__MS3 precursor 300.10\n"
         "|  |__Composite spectrum MS3 445.12,300.10\n"
         "|  |__Average spectrum MS3 445.12,300.10 (3-7)\n"
         "|__Total composite spectrum for 445.12\n"
         "|__Single spectrum MS2 445.12 (6)\n"},
        {{"--time", "0.75:"},
         "MS2 precursor 445.12\n"
         "|__Single spectrum MS2 445.12 (10)\n"
         "MS2 precursor 445.52\n"
         "|__Single spectrum MS2 445.52 (11)\n"
         "MS2 precursor 520.30\n"
         "|__Single spectrum MS2 520.30 (8)\n"},
        {{"--mass", "500:600"},
         "MS2 precursor 520.30\n"
         "|__Single spectrum MS2 520.30 (8)\n"},
    };
    for (const Case& c : cases) {
        // The argument list is built anew for each row, so the options of one row do not carry
        // over to the next.
        std::vector<std::string> args = {"tree", SmallRun()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string date = DateLine();
        ProcessResult r = Succeeds(args);
        // The failure text starts with the option's name only. The two --time rows share it and
        // are told apart by the printed tree.
        EXPECT_TRUE(IsSummary(r.out, c.body, date)) << c.options[0] << "\n" << r.out;
    }
}

// This view is flat: each experiment opens with its full chain of precursors, so 445.12 heads
// three of them, once for its MS2 scans and once for each MS3 precursor below it. The experiments
// follow their first scans (2, 3, 4, 8, 11) and not the mass, which is why 520.30 stands before
// 445.52 here and after it in the summary.
TEST(HostTreeCommand, ExperimentViewListsItsItems) {
    REQUIRE_MSNAV();
    // Its text summary would be the date alone: the view's items are printed instead, as --items does.
    const std::string items = "Precursor 445.12\n"
                              "  2 at 0.20 mins\n"
                              "  6 at 0.60 mins\n"
                              "  10 at 1.00 mins\n"
                              "Precursor 445.12\n"
                              "  Precursor 300.10\n"
                              "    3 at 0.30 mins\n"
                              "    7 at 0.70 mins\n"
                              "Precursor 445.12\n"
                              "  Precursor 250.05\n"
                              "    4 at 0.40 mins\n"
                              "Precursor 520.30\n"
                              "  8 at 0.80 mins\n"
                              "Precursor 445.52\n"
                              "  11 at 1.10 mins\n";
    // The whole output is compared, so a date line or any other heading in this view would fail
    // the test.
    EXPECT_EQ(Succeeds({"tree", SmallRun(), "--by-experiment"}).out, items);
    EXPECT_EQ(Succeeds({"tree", SmallRun(), "--by-experiment", "--items"}).out, items);
}

// An empty window is a warning and not an error: the program still exits with 0 and prints a
// summary that has no experiments. The ranges in the warnings come from the whole run, the times
// from scan 2 (0.20) to scan 11 (1.10). When two windows are given, each gets its own line, with
// the time first and the word "together" in both.
TEST(HostTreeCommand, WindowsThatHoldNoMsnScanSaySoWithTheRunsRange) {
    REQUIRE_MSNAV();
    // The warnings quote the run's path as it was given on the command line, so the expected texts
    // are built from the same path.
    const std::string run = "'" + SmallRun() + "'";
    // Here err is all of standard error, line ends included, and an empty text demands silence.
    struct Case {
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {{"--mass", "600:700"},
         "msnav: warning: --mass 600:700 holds no MSn scan of run " + run +
             " (its first precursors run from 445.12 to 520.30 m/z)\n"},
        {{"--time", "2:3"},
         "msnav: warning: --time 2:3 holds no MSn scan of run " + run +
             " (its MSn scans run from 0.20 to 1.10 min)\n"},
        {{"--time", "2:3", "--mass", "600:700"},
         "msnav: warning: --time 2:3 together holds no MSn scan of run " + run +
             " (its MSn scans run from 0.20 to 1.10 min)\n"
             "msnav: warning: --mass 600:700 together holds no MSn scan of run " +
             run + " (its first precursors run from 445.12 to 520.30 m/z)\n"},
        // A window that holds scans says nothing.
        {{"--time", "0.75:"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tree", SmallRun()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The exit status and standard error are both needed here, so the result is taken from
        // RunMsnav and checked by hand.
        ProcessResult r = RunMsnav(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        // Only the rows that warn must print an empty tree. The last row holds scans and its tree
        // is compared in OptionsNarrowAndRegroupTheExperiments, so here its silence is enough.
        if (!c.err.empty()) {
            EXPECT_TRUE(IsSummary(r.out, "", DateLine())) << r.out;
        }
    }
}

// Each parent comes before its children, indented by two spaces a level, with no date line. The
// scans of an average follow it at the same depth, as 3 and 7 follow "(3-7)". A single spectrum
// gets no scan line of its own, its number being in the label already.
TEST(HostTreeCommand, ItemsListEveryItemInPreOrder) {
    REQUIRE_MSNAV();
    EXPECT_EQ(Succeeds({"tree", SmallRun(), "--items"}).out, "MS2 precursor 445.12\n"
                                                             "  MS3 precursor 250.05\n"
                                                             "    Composite spectrum MS3 445.12,250.05\n"
                                                             "    Single spectrum MS3 445.12,250.05 (4)\n"
                                                             "  MS3 precursor 300.10\n"
                                                             "    Composite spectrum MS3 445.12,300.10\n"
                                                             "    Average spectrum MS3 445.12,300.10 (3-7)\n"
                                                             "    3 at 0.30 mins\n"
                                                             "    7 at 0.70 mins\n"
                                                             "  Total composite spectrum for 445.12\n"
                                                             "  Average spectrum MS2 445.12 (2-10)\n"
                                                             "  2 at 0.20 mins\n"
                                                             "  6 at 0.60 mins\n"
                                                             "  10 at 1.00 mins\n"
                                                             "MS2 precursor 445.52\n"
                                                             "  Single spectrum MS2 445.52 (11)\n"
                                                             "MS2 precursor 520.30\n"
                                                             "  Single spectrum MS2 520.30 (8)\n");
    // The two options stand in the opposite order to the one in ExperimentViewListsItsItems, with
    // the same text expected, so their order must not matter.
    EXPECT_EQ(Succeeds({"tree", SmallRun(), "--items", "--by-experiment"}).out, "Precursor 445.12\n"
                                                                                "  2 at 0.20 mins\n"
                                                                                "  6 at 0.60 mins\n"
                                                                                "  10 at 1.00 mins\n"
                                                                                "Precursor 445.12\n"
                                                                                "  Precursor 300.10\n"
                                                                                "    3 at 0.30 mins\n"
                                                                                "    7 at 0.70 mins\n"
                                                                                "Precursor 445.12\n"
                                                                                "  Precursor 250.05\n"
                                                                                "    4 at 0.40 mins\n"
                                                                                "Precursor 520.30\n"
                                                                                "  8 at 0.80 mins\n"
                                                                                "Precursor 445.52\n"
                                                                                "  11 at 1.10 mins\n");
}

// The MS3 groups close before the MS2 group that holds them, so their texts come first. The total
// composite comes last, after the MS2 average, while the tree shows it before that average. Single
// spectra have no line, so 445.52 and 520.30, with one scan each, add nothing.
TEST(HostFiltersCommand, ProcessingFilterTextsInTheOrderTheirGroupsClose) {
    REQUIRE_MSNAV();
    EXPECT_EQ(Succeeds({"filters", SmallRun()}).out, "Composite spectrum MS3 445.12,250.05\n"
                                                     "Composite spectrum MS3 445.12,300.10\n"
                                                     "Average spectrum MS3 445.12,300.10 (3-7)\n"
                                                     "Average spectrum MS2 445.12 (2-10)\n"
                                                     "Total composite spectrum for 445.12\n");
}
