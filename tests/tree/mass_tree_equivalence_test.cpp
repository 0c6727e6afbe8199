// The engine fills the tree by mass from worked-out data; the tree and the processing filters must be
// those of the fill that inserts provisional items into the control and fixes their labels by reading
// them back (tests/tree/ReferenceFill.cpp), item for item, on random experiment lists made to hit
// the corners: chains within tolerance of one another, labels that round alike, scans one apart,
// empty groups, orders the view leaves out, masses no label can show.
#include <cmath>
#include <cwchar>
#include <limits>
#include <random>

#include "TreeTestSupport.h"
#include "tests/tree/ReferenceFill.h"
#include "tree/Labels.h"

using treetest::Dump;
using Lines = std::vector<std::string>;

namespace {

double RandomMass(std::mt19937& rng, double base) {
    std::uniform_int_distribution<int> step(-12, 12), rare(0, 80);
    switch (rare(rng)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity();
    case 2:
        return -0.0;
    case 3:
        return 1.0e12 + 0.125; // a tie for "%.2f", far above any data mass
    case 4:
        return base + 0.005; // rounds up or down with the binary value
    case 5:
        return 0.375;
    default:
        return base + 0.1 * step(rng) + 0.001 * step(rng);
    }
}

MSnExperimentInfo* RandomExperiment(std::mt19937& rng, int& nextScan) {
    std::uniform_int_distribution<int> order(2, 5), rareOrder(0, 40), scans(0, 4), gap(1, 3), rare(0, 50);
    auto* experiment = new MSnExperimentInfo;
    const int o = rareOrder(rng) == 0 ? (rng() % 2 ? 10 : 11) : order(rng);
    experiment->nMSOrder = (short)o;
    const double bases[] = {445.0, 300.0, 200.0, 150.0, 120.0, 100.0, 90.0, 80.0, 70.0, 60.0, 50.0, 40.0};
    for (int j = 0; j < std::min(o - 1, kMaxPrecursors); ++j)
        experiment->dPrecursorMass[j] = RandomMass(rng, bases[j] + (rng() % 3) * 0.6);
    const int count = scans(rng);
    for (int s = 0; s < count; ++s) {
        int number = nextScan;
        nextScan += gap(rng);
        switch (rare(rng)) {
        case 0:
            number = 0;
            break;
        case 1:
            number = -number;
            break;
        case 2:
            number = 1000000 + number;
            break;
        default:
            break;
        }
        double time = 0.001 * (double)(rng() % 100000);
        if (rare(rng) == 0)
            time = rng() % 2 ? std::numeric_limits<double>::quiet_NaN()
                             : -std::numeric_limits<double>::infinity();
        experiment->Spectra.Append(new MSnSpectraInfo{time, number});
    }
    return experiment;
}

// The first line at which the two dumps part, for the failure message.
std::string FirstDifference(const Lines& a, const Lines& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
        if (x != y)
            return "line " + std::to_string(i) + ": " + x + " against " + y;
    }
    return "no difference";
}

struct Equivalence : treetest::TreeFixture {
    CTreeCtrl reference;
    void SetUp() override {
        TreeFixture::SetUp();
        ASSERT_TRUE(reference.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 2));
    }
};

} // namespace

TEST_F(Equivalence, TheFillFromDataMatchesTheFillThatFixesLabelsInTheTree) {
    for (float tolerance : {0.5f, 0.05f, 0.0f, 2.0f, -0.5f, std::numeric_limits<float>::infinity()}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed * 7919u + (unsigned)(tolerance * 100));
            Analyse(tolerance);
            CMSnExperiment& experiments = *MSnDataTestAccess::Experiments(data);
            int nextScan = 1;
            const int count = 20 + (int)(rng() % 300);
            for (int e = 0; e < count; ++e)
                experiments.Add(RandomExperiment(rng, nextScan));
            // The engine keeps the tree it worked out while the experiments stay the same; every change
            // below must give the tree of the changed list. Round 0 fills the list as made.
            for (int round = 0; round < 4; ++round) {
                MSnExperimentInfo* changed = experiments.GetAt((int)(rng() % (unsigned)count));
                if (round == 1)
                    changed->Spectra.Append(new MSnSpectraInfo{1.5, nextScan++});
                else if (round == 2)
                    changed->dPrecursorMass[0] += 3.0 * tolerance + 0.75;
                else if (round == 3)
                    experiments.SetTolerance(tolerance + 0.25f);
                for (bool scans : {true, false}) {
                    const Lines filled = Fill(scans);
                    const Lines filters = Filters();
                    reference.DeleteAllItems();
                    CStringArray referenceFilters;
                    ReferenceFillByMass(reference, experiments, referenceFilters, scans);
                    const Lines expected = Dump(reference);
                    ASSERT_EQ(filled, expected) << "tolerance " << tolerance << " seed " << seed << ", "
                                                << FirstDifference(filled, expected);
                    ASSERT_EQ(filters, msnavtest::Texts(referenceFilters))
                        << "tolerance " << tolerance << " seed " << seed;
                    // The host's fill sorts by item data afterwards; that sort must keep the order.
                    data.SetIncludeSingleScanState(scans);
                    ASSERT_EQ(Dump(tree), expected) << "tolerance " << tolerance << " seed " << seed << ", "
                                                    << FirstDifference(Dump(tree), expected);
                }
            }
        }
    }
}

// The label fields written without a format are those the wide printf writes.
TEST(LabelFields, AreWrittenAsThePrintfFormatsWriteThem) {
    std::mt19937 rng(5);
    std::vector<double> masses{0.0,
                               -0.0,
                               0.005,
                               0.015,
                               0.125,
                               0.375,
                               2.675,
                               1e-300,
                               1e300,
                               -1e15,
                               499.995,
                               499.999,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min()};
    std::uniform_real_distribution<double> any(-2000.0, 2000.0);
    for (double large = 1.0e12; large < 1.0e17; large *= 3.7) // where a label's hundredths no longer fit
        for (double offset : {0.0, 0.125, 0.005, 0.37})
            masses.insert(masses.end(), {large + offset, -large - offset});
    for (int i = 0; i < 20000; ++i)
        masses.push_back(i % 2 ? any(rng) : std::round(any(rng) * 1000.0) / 1000.0 + 0.005);
    const int numbers[] = {
        0, 1, -1, 17, 1000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (double mass : masses) {
        for (int number : numbers) {
            CString expected;
            expected.Format(msnav::labels::kPrecursorFormat, number, mass);
            ASSERT_EQ(msnav::labels::PrecursorLabel(number, mass), expected) << mass;
            expected.Format(msnav::labels::kScanFormat, number, mass);
            ASSERT_EQ(msnav::labels::ScanLabel(number, mass), expected) << mass;
        }
        CString text;
        text.Format(msnav::labels::kMassFormat, mass);
        double read = 0.0;
        std::swscanf(text, L"%lf", &read);
        const double back = msnav::labels::ReadBackMass(mass);
        ASSERT_TRUE(std::isnan(read) ? std::isnan(back) && std::signbit(back) == std::signbit(read)
                                     : back == read && std::signbit(back) == std::signbit(read))
            << mass;
    }
}

namespace {

struct SummaryAccess : CMSnData {
    using CMSnData::CMSnData;
    using CMSnData::CreateTreeOutput;
};

// The summary without its date line.
CString SummaryLines(CTreeCtrl& tree) {
    SummaryAccess engine(&tree);
    CString text;
    engine.CreateTreeOutput(text);
    const int body = text.Find(L"\r\n\r\n");
    return body < 0 ? CString() : text.Mid(body + 4);
}

} // namespace

// The summary reads orders from the labels; on filled trees and on hand-made ones with odd labels
// (orders that do not convert, signs, blanks, numbers past an int, deep nesting) its lines must be
// those that reading each label back with the label readers gives.
TEST_F(Equivalence, TheSummaryMatchesTheLinesThatTheLabelReadersGive) {
    const wchar_t* const labels[] = {L"MS2 precursor 445.12",
                                     L"MS3 precursor 300.10",
                                     L"MS4 precursor 1.00",
                                     L"MS precursor 1",
                                     L"MSx",
                                     L"MS-5 precursor 3",
                                     L"MS +7 precursor 2",
                                     L"MS99999999999 precursor 1",
                                     L"MS2147483647",
                                     L"MS0012 precursor 5",
                                     L"Composite spectrum MS3 445.12,300.10",
                                     L"Average spectrum MS3 (x-x)",
                                     L"Total composite spectrum for 445.12",
                                     L"Total composite spectrum ",
                                     L"Single spectrum MS2 1.00 (3)",
                                     L"12 at 3.45 mins",
                                     L"Precursor 445.12",
                                     L"",
                                     L"M",
                                     L"MS130 precursor 2"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        tree.DeleteAllItems();
        std::vector<HTREEITEM> items;
        for (int i = 0; i < 400; ++i) {
            HTREEITEM parent = items.empty() || rng() % 5 == 0 ? TVI_ROOT : items[rng() % items.size()];
            items.push_back(tree.InsertItem(labels[rng() % std::size(labels)], parent));
        }
        ASSERT_EQ(SummaryLines(tree), ReferenceSummaryLines(tree)) << "seed " << seed;
    }
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        Analyse(0.5f);
        int nextScan = 1;
        for (int e = 0; e < 200; ++e)
            MSnDataTestAccess::Experiments(data)->Add(RandomExperiment(rng, nextScan));
        for (bool scans : {true, false}) {
            Fill(scans);
            ASSERT_EQ(SummaryLines(tree), ReferenceSummaryLines(tree)) << "seed " << seed;
        }
    }
}
