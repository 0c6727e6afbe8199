#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/msnspectra/EngineAccess.h"
#include "tests/peaks/ScanMaker.h"

using A = MSnDataTestAccess;

namespace {

// The defaulted comparison is exact on both doubles, which works because a label takes mass and
// intensity unchanged from the peak it found.
struct Label {
    double mass;
    double intensity;
    std::wstring text;
    bool operator==(const Label&) const = default;
};

// Lets gtest print a readable label on failure. The text is narrowed character by character, which
// is enough for plain ASCII labels such as PM MS2.
std::ostream& operator<<(std::ostream& out, const Label& l) {
    return out << l.mass << "/" << l.intensity << "/" << std::string(l.text.begin(), l.text.end());
}

// Copies the text into a wstring, so the result outlives the CMSnData that LabelChain destroys on
// return.
std::vector<Label> Labels(CMSnData& data) {
    std::vector<Label> out;
    for (int i = 0; i < A::LabelCount(data); ++i) {
        const stBioPeakInfo& l = A::Labels(data)[i];
        out.push_back({l.dMass, l.dIntensity, l.szLabel});
    }
    return out;
}

std::vector<Label> LabelChain(std::vector<double> chain, int level,
                              const std::vector<std::pair<double, double>>& peaks, double resolution = 1.0) {
    CMSnData data;
    // The search may read up to nine masses, so a shorter chain is padded, and the first zero of
    // the padding ends the walk.
    chain.resize(9, 0.0);
    auto scan = MakeScan(peaks, resolution);
    A::LabelPrecursors(data, chain.data(), level, scan.get());
    return Labels(data);
}

} // namespace

TEST(FindPrecursorMassPeaksToLabel, LabelsTheMostIntensePeakWithinTheResolution) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> peaks;
        std::vector<Label> expected;
    };
    const Case cases[] = {
        {"the more intense of two", {{499.6, 10.0}, {500.3, 20.0}}, {{500.3, 20.0, L"PM MS2"}}},
        {"more intense, though farther",
         {{499.2, 10.0}, {499.8, 20.0}, {500.9, 30.0}},
         {{500.9, 30.0, L"PM MS2"}}},
        {"equally intense: the nearer", {{499.6, 10.0}, {500.3, 10.0}}, {{500.3, 10.0, L"PM MS2"}}},
        {"equally intense and far: the lower", {{499.75, 10.0}, {500.25, 10.0}}, {{499.75, 10.0, L"PM MS2"}}},
        {"both ends of the window count", {{499.0, 5.0}, {501.0, 6.0}}, {{501.0, 6.0, L"PM MS2"}}},
        {"a lone peak, the first of the scan", {{500.6, 10.0}, {503.0, 20.0}}, {{500.6, 10.0, L"PM MS2"}}},
        {"an intense peak outside the window is not taken",
         {{497.0, 100.0}, {500.6, 10.0}, {501.2, 90.0}},
         {{500.6, 10.0, L"PM MS2"}}},
        {"exact, only peak", {{500.0, 10.0}}, {{500.0, 10.0, L"PM MS2"}}},
        {"nothing inside the window", {{498.0, 10.0}, {502.0, 10.0}}, {}},
        {"no peaks", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelChain({500.0}, 2, c.peaks), c.expected) << c.what;
}

// An accurate-mass spectrum (resolution 0.05 m/z or finer, or a filter naming FTMS or TOFMS) places its
// precursor within 10 ppm: a more intense peak further off is another ion, not the precursor.
TEST(FindPrecursorMassPeaksToLabel, LooksForAnAccurateMassPrecursorWithinTenPpm) {
    const double exact = 120.06612;
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> peaks;
        std::vector<Label> expected;
    };
    const Case cases[] = {
        {"the precursor, not the noise nearer the two-decimal mass",
         {{120.0662, 6e7}, {120.0699, 2e4}},
         {{120.0662, 6e7, L"PM MS2"}}},
        {"a more intense ion 25 ppm off is not the precursor",
         {{120.0642, 9e7}, {120.0662, 6e7}},
         {{120.0662, 6e7, L"PM MS2"}}},
        {"no peak within 10 ppm: no label", {{120.0642, 9e7}, {120.0699, 2e4}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelChain({exact}, 2, c.peaks, 0.02), c.expected) << c.what;

    // The label's window is half the search window on each side.
    CMSnData data;
    double chain[9] = {exact};
    auto scan = MakeScan({{120.0662, 6e7}}, 0.02);
    A::LabelPrecursors(data, chain, 2, scan.get());
    ASSERT_EQ(A::LabelCount(data), 1);
    EXPECT_NEAR(A::Labels(data)[0].dHighMass - A::Labels(data)[0].dLowMass, 10e-6 * exact, 1e-12);

    // The analyzer the filter names decides over the resolution.
    auto ionTrap = MakeScan({{120.0642, 9e7}, {120.0662, 6e7}}, 0.02);
    ionTrap->SetFilterText(L"ITMS + c NSI Full ms2 120.07@cid35.00 [50.00-200.00]");
    CMSnData trap;
    A::LabelPrecursors(trap, chain, 2, ionTrap.get());
    EXPECT_EQ(Labels(trap), (std::vector<Label>{{120.0642, 9e7, L"PM MS2"}}));
}

TEST(FindPrecursorMassPeaksToLabel, LabelsAWindowOfHalfTheResolutionAroundThePeak) {
    CMSnData data;
    // Leftover values in the slot show that labelling overwrites them and does not count on a
    // zeroed array.
    A::Labels(data)[0].wFlags = 0x0003;
    A::Labels(data)[0].nHostValue1 = 4;
    double chain[9] = {445.12};
    auto scan = MakeScan({{300.0, 5.0}, {445.2, 70.0}}, 2.0);
    A::LabelPrecursors(data, chain, 2, scan.get());
    ASSERT_EQ(A::LabelCount(data), 1);
    const stBioPeakInfo& l = A::Labels(data)[0];
    // The window is centred on the peak found, 445.2, not on the precursor mass 445.12, and
    // reaches 2.0 / 2 = 1.0 to each side.
    EXPECT_EQ(l.dLowMass, 445.2 - 1.0);
    EXPECT_EQ(l.dHighMass, 445.2 + 1.0);
    EXPECT_EQ(l.dMass, 445.2);
    EXPECT_EQ(l.dIntensity, 70.0);
    EXPECT_EQ(l.dRelativeIntensity, 0.0);
    EXPECT_EQ(l.nHostValue1, 0);
    EXPECT_EQ(l.wFlags, kBioPeakShowLabel);
}

TEST(FindPrecursorMassPeaksToLabel, LooksForEveryStageOfTheChainAndStopsAtTheFirstZero) {
    const std::vector<std::pair<double, double>> peaks = {{200.0, 0.5}, {250.1, 1.0}, {300.0, 2.0},
                                                          {400.0, 3.0}, {445.1, 4.0}, {800.0, 5.0}};
    EXPECT_EQ(
        LabelChain({445.12, 300.10, 250.05}, 4, peaks),
        (std::vector<Label>{{445.1, 4.0, L"PM MS2"}, {300.0, 2.0, L"PM MS3"}, {250.1, 1.0, L"PM MS4"}}));
    // Only the first level - 1 masses are looked for.
    EXPECT_EQ(LabelChain({445.12, 300.10, 250.05}, 3, peaks),
              (std::vector<Label>{{445.1, 4.0, L"PM MS2"}, {300.0, 2.0, L"PM MS3"}}));
    EXPECT_EQ(LabelChain({800.0, 0.0, 400.0}, 4, peaks), (std::vector<Label>{{800.0, 5.0, L"PM MS2"}}));
    // A later precursor above the earlier one (a fragment of a multiply charged ion) is found too.
    EXPECT_EQ(LabelChain({400.0, 800.0}, 3, peaks),
              (std::vector<Label>{{400.0, 3.0, L"PM MS2"}, {800.0, 5.0, L"PM MS3"}}));
    // A level beyond the nine masses of a chain reads nine of them and no further.
    EXPECT_EQ(LabelChain({800.0, 445.12, 400.0, 300.1, 250.1, 240.0, 230.0, 220.0, 210.0}, 12, peaks).size(),
              5u);
}

// A level below 2 looks for no precursor, down to the smallest int (a level read from a label that no
// fill writes), whose count of masses must not wrap around to a large one.
TEST(FindPrecursorMassPeaksToLabel, ALevelBelowTwoLabelsNothing) {
    // Both masses have an exact peak, so a single lookup at one of these levels would already
    // leave a label.
    for (int level : {INT_MIN, -1, 0, 1})
        EXPECT_TRUE(LabelChain({500.0, 400.0}, level, {{400.0, 1.0}, {500.0, 2.0}}).empty()) << level;
}

TEST(FindPrecursorMassPeaksToLabel, RecordListLooksForEveryRecordAmongAllPeaks) {
    CMSnData data;
    // Finding 800.0 after 400.0 shows that the search starts afresh for each record, unlike in a
    // chain. The level in the text comes from the record, so two records can both read MS3. The
    // mass 250.05 lies below the lowest peak, 250.1, and so has no lower neighbour.
    MSnPrecursor records[] = {{400.0, 2}, {800.0, 3}, {445.12, 3}, {0.0, 3}, {250.05, 4}};
    auto scan = MakeScan({{250.1, 1.0}, {300.0, 2.0}, {400.0, 3.0}, {445.1, 4.0}, {800.0, 5.0}});
    A::LabelPrecursors(data, records, 5, scan.get());
    EXPECT_EQ(Labels(data), (std::vector<Label>{
                                {400.0, 3.0, L"PM MS2"}, {800.0, 5.0, L"PM MS3"}, {445.1, 4.0, L"PM MS3"}}));
}
