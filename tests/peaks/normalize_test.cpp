/*
 * Checks how a component's peaks are brought to the reference intensity of its run. The caller
 * holds the reference and the first flag and passes both in, so one call leaves the state the next
 * one starts from. A first component keeps its intensities and can raise the reference to its own
 * maximum, while a later one is multiplied by the reference over its own maximum. The result is
 * read back from the scan, whose peak list is replaced or rescaled by the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/msnspectra/EngineAccess.h"
#include "tests/peaks/ScanMaker.h"

using A = MSnDataTestAccess;

namespace {

// Copies the values out, so a list taken before Normalize still holds the old intensities once the
// scan has a new array.
std::vector<double> Intensities(const CRawScan& scan) {
    std::vector<double> out;
    for (int i = 0; i < scan.GetNumPeaks(); ++i)
        out.push_back(scan.GetPeaks()[i].dIntensity);
    return out;
}

} // namespace

TEST(NormalizeSpectra, FirstComponentFixesTheReferenceAndKeepsItsIntensitiesInANewArray) {
    CMSnData data;
    auto scan = MakeScan({{100.0, 50.0}, {200.0, 250.0}, {300.0, 10.0}});
    const DataPeak* before = scan->GetPeaks();
    double reference = 0.0;
    bool first = true;
    A::Normalize(data, scan.get(), reference, first);
    EXPECT_EQ(reference, 250.0);
    EXPECT_FALSE(first);
    EXPECT_NE(scan->GetPeaks(), before);
    EXPECT_EQ(Intensities(*scan), (std::vector<double>{50.0, 250.0, 10.0}));
}

// The maximum here is 250, below the incoming 400, so the reference stays. The peaks stay too:
// scaling them as a later component would multiply by 400 / 250 = 1.6 and give 80 and 400.
TEST(NormalizeSpectra, AnIncomingReferenceAboveTheFirstComponentStays) {
    CMSnData data;
    auto scan = MakeScan({{100.0, 50.0}, {200.0, 250.0}});
    double reference = 400.0;
    bool first = true;
    A::Normalize(data, scan.get(), reference, first);
    EXPECT_EQ(reference, 400.0);
    EXPECT_EQ(Intensities(*scan), (std::vector<double>{50.0, 250.0}));
}

TEST(NormalizeSpectra, LaterComponentIsScaledToTheReferenceKeepingMassesOrderAndOtherFields) {
    CMSnData data;
    auto scan = MakeScan({{100.0, 20.0}, {150.5, 200.0}, {300.25, 5.0}});
    // MakeScan sets only mass and intensity and zeroes the rest, so these fields need non-zero
    // values for a lost copy to show.
    scan->GetPeaks()[1].fResolution = 7.5f;
    scan->GetPeaks()[2].nFlags = 0xA5u;
    double reference = 400.0;
    bool first = false;
    A::Normalize(data, scan.get(), reference, first);
    EXPECT_EQ(reference, 400.0);
    EXPECT_FALSE(first);
    ASSERT_EQ(scan->GetNumPeaks(), 3);
    // The factor is 400 / 200 = 2, which takes 20, 200 and 5 to 40, 400 and 10.
    EXPECT_EQ(Intensities(*scan), (std::vector<double>{40.0, 400.0, 10.0}));
    EXPECT_EQ(scan->GetPeaks()[0].dMass, 100.0);
    EXPECT_EQ(scan->GetPeaks()[1].dMass, 150.5);
    EXPECT_EQ(scan->GetPeaks()[2].dMass, 300.25);
    EXPECT_EQ(scan->GetPeaks()[1].fResolution, 7.5f);
    EXPECT_EQ(scan->GetPeaks()[2].nFlags, 0xA5u);
}

TEST(NormalizeSpectra, AComponentWithoutPeaksGetsAnEmptyListAndStillClearsTheFirstFlag) {
    CMSnData data;
    auto empty = MakeScan({});
    double reference = 0.0;
    bool first = true;
    A::Normalize(data, empty.get(), reference, first);
    EXPECT_EQ(reference, 0.0);
    EXPECT_FALSE(first);
    EXPECT_EQ(empty->GetNumPeaks(), 0);

    // The flag is already false here, so this second call takes an empty list through the path of
    // a later component.
    reference = 300.0;
    A::Normalize(data, empty.get(), reference, first);
    EXPECT_EQ(reference, 300.0);
    EXPECT_EQ(empty->GetNumPeaks(), 0);
}

// A factor that cannot bring a component to the reference leaves the component as it was: no
// non-finite intensity, and no component with signal wiped out by a reference of 0.
TEST(NormalizeSpectra, ComponentsThatCannotBeScaledStayAsTheyWere) {
    struct Case {
        const char* what;
        bool first;
        double reference;
        std::vector<std::pair<double, double>> peaks;
    };
    // The plain quotient fails differently in each later case: 500 / 0 is not finite, maxima below
    // zero cannot be scaled up to 500, 0 / 60 would erase both peaks, and 1e308 / 1e-10 exceeds
    // the range of a double.
    const Case cases[] = {
        {"first component all zero, reference 0", true, 0.0, {{100.0, 0.0}, {200.0, 0.0}}},
        {"later component all zero", false, 500.0, {{100.0, 0.0}, {200.0, 0.0}}},
        {"later component all negative", false, 500.0, {{100.0, -3.0}, {200.0, -1.0}}},
        {"later component with signal, reference 0", false, 0.0, {{100.0, 30.0}, {200.0, 60.0}}},
        {"later component, reference overflows the quotient", false, 1e308, {{100.0, 1e-10}}},
    };
    for (const Case& c : cases) {
        CMSnData data;
        auto scan = MakeScan(c.peaks);
        const std::vector<double> before = Intensities(*scan);
        double reference = c.reference;
        bool first = c.first;
        A::Normalize(data, scan.get(), reference, first);
        EXPECT_FALSE(first) << c.what;
        EXPECT_EQ(reference, c.reference) << c.what;
        EXPECT_EQ(Intensities(*scan), before) << c.what;
        for (double intensity : Intensities(*scan))
            EXPECT_TRUE(std::isfinite(intensity)) << c.what;
    }
}
