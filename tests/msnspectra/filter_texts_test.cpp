/*
 * Checks the functions that write the filter texts of computed spectra, and ReadFilterText, which
 * takes such texts apart again. The writers keep the front of a raw scan filter, cut at "[" for an
 * average and at the first "ms" for composites, then add their own mark, order, masses and mass
 * range, with two decimals. The reader gives back polarity, data type, order and precursor chain.
 * The last test feeds the writers' output to the reader, so a change of format on one side alone
 * fails there.
 */
#include <gtest/gtest.h>

#include "msnspectra/FilterTexts.h"
#include "rawfile/rawfile.h"

using namespace msnav::filters;

namespace {

// The activation parts (@cid35.00) must survive in an average and vanish from a composite. The
// range ends at 1000, unlike the ranges passed in below, so a raw range copied by mistake would
// show.
const CString kRaw = L"+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00 [80.00-1000.00]";

std::string Utf8(const CString& s) {
    return s.ToUtf8();
}

} // namespace

TEST(FilterTexts, AverageKeepsTheRawFilterBeforeItsMassRange) {
    // Two blanks before the range: one ends the part kept from the raw filter, the other belongs
    // to the range that is added.
    EXPECT_EQ(Utf8(AverageFilterText(kRaw, 80.0, 1500.0)),
              "+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00  [80.00-1500.00]");
    // No "[", or "[" at the very start: the raw filter contributes nothing.
    EXPECT_EQ(Utf8(AverageFilterText(L"+ c NSI Full ms2 445.12@cid35.00", 1.0, 2.0)), " [1.00-2.00]");
    EXPECT_EQ(Utf8(AverageFilterText(L"[80.00-1000.00]", 1.0, 2.0)), " [1.00-2.00]");
    // 1.005 has no exact double and the nearest one lies just below it, so two decimals give 1.00
    // and not 1.01.
    EXPECT_EQ(Utf8(AverageFilterText(L"", 1.005, 2.0)), " [1.00-2.00]");
}

TEST(FilterTexts, CompositeWritesItsHeadTheChainWithBlanksAndTheMassRange) {
    // An order of n writes the first n - 1 masses, so order 3 below takes 445.12 and 300.1 and
    // ignores the third.
    double chain[9] = {445.12, 300.1, 250.049, 0.0};
    EXPECT_EQ(Utf8(CompositeFilterText(kRaw, 3, chain, 80.0, 2000.0)),
              "+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]");
    // An MS2 chain: one mass, followed by exactly the blank that opens the mass range.
    EXPECT_EQ(Utf8(CompositeFilterText(kRaw, 2, chain, 80.0, 2000.0)),
              "+ c NSI Full CMP ms2 445.12 [80.00-2000.00]");
    // Order 4 reaches the third mass, and 250.049 is rounded to 250.05.
    EXPECT_EQ(Utf8(CompositeFilterText(kRaw, 4, chain, 80.0, 2000.0)),
              "+ c NSI Full CMP ms4 445.12 300.10 250.05 [80.00-2000.00]");
    // A walk that read no level item: order 0, no mass, two blanks before "[".
    EXPECT_EQ(Utf8(CompositeFilterText(kRaw, 0, chain, 1000000.0, 0.0)),
              "+ c NSI Full CMP ms0  [1000000.00-0.00]");
    // No "ms" in the raw filter, or at its very start.
    EXPECT_EQ(Utf8(CompositeFilterText(L"+ c NSI Full", 2, chain, 1.0, 2.0)), "CMP ms2 445.12 [1.00-2.00]");
    // With "ms" at the very start the head is empty, and the text begins with the mark itself,
    // without a leading blank.
    EXPECT_EQ(Utf8(CompositeFilterText(L"ms2 445.12@cid35.00", 2, chain, 1.0, 2.0)),
              "CMP ms2 445.12 [1.00-2.00]");
    // The filter of an exported composite already ends its head with the mark, which is not repeated;
    // a word that only ends in the mark's letters is part of the head.
    EXPECT_EQ(Utf8(CompositeFilterText(L"ITMS + c ESI Full CMP ms3 445.12 300.10 [80.00-900.00]", 3, chain,
                                       80.0, 900.0)),
              "ITMS + c ESI Full CMP ms3 445.12 300.10 [80.00-900.00]");
    // The mark of a total composite is dropped as well, so its filter can serve as the raw filter
    // of a composite.
    EXPECT_EQ(Utf8(CompositeFilterText(L"+ c NSI Full TCMP ms2 445.12 [1.00-2.00]", 2, chain, 1.0, 2.0)),
              "+ c NSI Full CMP ms2 445.12 [1.00-2.00]");
    // XCMP is a word of its own and stays; the mark is then added after it.
    EXPECT_EQ(Utf8(CompositeFilterText(L"+ c XCMP ms2 x", 2, chain, 1.0, 2.0)),
              "+ c XCMP CMP ms2 445.12 [1.00-2.00]");
    // Only the first "ms", lower case, marks the cut.
    EXPECT_EQ(Utf8(CompositeFilterText(L"- p MS ESI Full ms2 x", 2, chain, 1.0, 2.0)),
              "- p MS ESI Full CMP ms2 445.12 [1.00-2.00]");
}

TEST(FilterTexts, CompositeOfAnOrderAboveTenWritesNineMasses) {
    // Order 12 would call for eleven masses, but the array has nine. The count is capped there,
    // while the text still names order 12.
    double chain[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Utf8(CompositeFilterText(L"", 12, chain, 1.0, 2.0)),
              "CMP ms12 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 [1.00-2.00]");
}

TEST(FilterTexts, TotalCompositeUsesTheSpectrumsOwnIndexEntry) {
    ScanIndexEntry index{};
    index.dLowMass = 50.0;
    index.dHighMass = 1800.0;
    // Always written as ms2 with one mass, although the raw filter here is ms3: a total composite
    // is named by its MS2 precursor alone.
    EXPECT_EQ(Utf8(TotalCompositeFilterText(kRaw, 445.123, &index)),
              "+ c NSI Full TCMP ms2 445.12 [50.00-1800.00]");
    // Without an index entry there is no mass range, and the text ends after the head, with
    // neither mark nor mass. The blank at the end is the one that stood before "ms" in the raw
    // filter.
    EXPECT_EQ(Utf8(TotalCompositeFilterText(kRaw, 445.12, nullptr)), "+ c NSI Full ");
    EXPECT_EQ(Utf8(TotalCompositeFilterText(L"", 445.12, nullptr)), "");
    EXPECT_EQ(Utf8(TotalCompositeFilterText(L"ms2", 445.12, &index)), "TCMP ms2 445.12 [50.00-1800.00]");
}

TEST(FilterTexts, TheRawFilterComesFromTheScan) {
    CRawScan scan(nullptr);
    scan.SetFilterText(kRaw);
    EXPECT_EQ(RawFilterOf(scan), kRaw);
    // A scan that was never given a filter text yields an empty one.
    EXPECT_EQ(RawFilterOf(CRawScan(nullptr)), L"");
}

TEST(FilterTextReader, ReadsPolarityDataTypeOrderAndChain) {
    struct Case {
        const wchar_t* text;
        // Set by "-" and "p" standing alone as fields; the same characters inside a word, as in
        // "-c" or "NSI-p", do not count.
        bool negative, profile;
        int order, masses;
        std::vector<double> chain;
        // Not the same as having read masses: ms1 and ms11 give masses but no chain, while an ms3
        // text with only one of its two masses still has one.
        bool hasChain;
    };
    const Case cases[] = {
        {L"+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]", false, false, 3, 2, {445.12, 300.10}, true},
        {L"- p NSI Full CMP ms2 445.12 [80.00-2000.00]", true, true, 2, 1, {445.12}, true},
        {L"+ c NSI Full TCMP ms2 445.12 [50.00-1800.00]", false, false, 2, 1, {445.12}, true},
        {L"+ c NSI Full CMP ms0  [1.00-2.00]", false, false, 0, 0, {}, false},
        {L"CMP ms11 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 [1.00-2.00]",
         false,
         false,
         11,
         9,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         false},
        {L"CMP ms1 500.00 [1.00-2.00]", false, false, 1, 1, {500.0}, false},
        {L"+ c NSI Full ms2 445.12@cid35.00 [80.00-2000.00]", false, false, 0, 0, {}, false}, // no CMP
        {L"", false, false, 0, 0, {}, false},
        // The marks are fields between blanks, or the first field of the text.
        {L"FTMS - p NSI Full CMP ms2 445.12 [1.00-2.00]", true, true, 2, 1, {445.12}, true},
        {L"p - CMP ms2 445.12 [1.00-2.00]", true, true, 2, 1, {445.12}, true},
        {L"-c pNSI Full CMP ms2 445.12 [1.00-2.00]", false, false, 2, 1, {445.12}, true},
        {L"+ c NSI-p Full CMP ms2 445.12 [1.00-2.00]", false, false, 2, 1, {445.12}, true},
        // Masses stop at the "[" after the head, even when more numbers follow.
        {L"CMP ms3 445.12 [300.10-2.00]", false, false, 3, 1, {445.12}, true},
        {L"CMP ms3 445.12 300.10", false, false, 3, 2, {445.12, 300.10}, true}, // no mass range at all
    };
    for (const Case& c : cases) {
        const FilterTextInfo info = ReadFilterText(c.text);
        const std::string what = CString(c.text).ToUtf8();
        EXPECT_EQ(info.bNegative, c.negative) << what;
        EXPECT_EQ(info.bProfile, c.profile) << what;
        EXPECT_EQ(info.nMSOrder, c.order) << what;
        EXPECT_EQ(info.HasChain(), c.hasChain) << what;
        // Stops the test on a wrong count, since the loop below would otherwise compare slots that
        // were never filled.
        ASSERT_EQ(info.nMasses, c.masses) << what;
        for (int i = 0; i < c.masses; ++i)
            EXPECT_DOUBLE_EQ(info.dPrecursorMass[i], c.chain[i]) << what;
    }
}

TEST(FilterTextReader, ReadsBackWhatTheWritersWrote) {
    // No value has more than two decimals, so nothing is lost in the text and the masses can be
    // compared as doubles afterwards.
    double chain[9] = {445.12, 300.1, 250.05};
    ScanIndexEntry index{};
    index.dLowMass = 80.0;
    index.dHighMass = 2000.0;
    // Only "- p NSI Full" gets into the composite texts. The raw masses and the range come after
    // the cut at "ms", so what is read back comes from the writer's arguments.
    const CString negativeProfile =
        L"- p NSI Full ms4 445.12@cid35.00 300.10@cid35.00 250.05@cid35.00 [80-2000]";
    for (int order = 2; order <= 4; ++order) {
        const FilterTextInfo info =
            ReadFilterText(CompositeFilterText(negativeProfile, order, chain, 80.0, 2000.0));
        EXPECT_TRUE(info.bNegative);
        EXPECT_TRUE(info.bProfile);
        EXPECT_EQ(info.nMSOrder, order);
        ASSERT_EQ(info.nMasses, order - 1);
        for (int i = 0; i < order - 1; ++i)
            EXPECT_DOUBLE_EQ(info.dPrecursorMass[i], chain[i]);
    }
    // Here the raw filter has "+ c" and ms3, so both flags must be false and the order must be the
    // 2 that the writer put in.
    const FilterTextInfo total = ReadFilterText(TotalCompositeFilterText(kRaw, 445.12, &index));
    EXPECT_EQ(total.nMSOrder, 2);
    EXPECT_FALSE(total.bNegative);
    EXPECT_FALSE(total.bProfile);
    ASSERT_EQ(total.nMasses, 1);
    EXPECT_DOUBLE_EQ(total.dPrecursorMass[0], 445.12);
}
