// Inputs that the filter-text fuzzer found (fuzz/filter_text_fuzzer.cpp); the raw inputs are kept under
// tests/regressions/filter_text/ and replayed by fuzz/run.sh.
#include <gtest/gtest.h>

#include <climits>

#include "msnspectra/FilterTexts.h"

using namespace msnav::filters;

// The order came from the input as the smallest int: counting its masses as order - 1 overflowed.
TEST(FilterTextRegression, CompositeOfTheSmallestOrderWritesNoMass) {
    const double masses[9] = {445.12, 300.10};
    for (int order : {INT_MIN, -1, 0, 1}) {
        const CString text = CompositeFilterText(L"+ c ms2", order, masses, 80.0, 2000.0);
        EXPECT_EQ(text.ToUtf8(), "+ c CMP ms" + std::to_string(order) + "  [80.00-2000.00]") << order;
        EXPECT_FALSE(ReadFilterText(text).HasChain()) << order;
    }
    const CString largest = CompositeFilterText(L"", INT_MAX, masses, 1.0, 2.0);
    EXPECT_EQ(largest.ToUtf8(),
              "CMP ms2147483647 445.12 300.10 0.00 0.00 0.00 0.00 0.00 0.00 0.00 [1.00-2.00]");
}
