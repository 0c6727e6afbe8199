// The warning list of a run: one entry per scan and reason however often a scan is read, a bounded
// number kept, and safe to add to from the header parser's threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rawfile/warnings.h"

TEST(RunWarnings, KeepsOneEntryPerScanAndReasonInTheOrderNoticed) {
    RunWarnings warnings;
    EXPECT_TRUE(warnings.Empty());
    warnings.Add(7, "scan=7", "the m/z array is not valid base64");
    warnings.Add(3, "scan=3", "2 peaks with a non-finite value left out");
    warnings.Add(7, "scan=7", "the m/z array is not valid base64"); // read again
    warnings.Add(7, "scan=7", "2 peaks with a non-finite value left out");
    const std::vector<RunWarning> list = warnings.List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].scanNumber, 7);
    EXPECT_EQ(list[0].nativeId, "scan=7");
    EXPECT_EQ(list[1].scanNumber, 3);
    EXPECT_EQ(list[2].message, "2 peaks with a non-finite value left out");
    EXPECT_EQ(warnings.Dropped(), 0u);
    // The entries noticed since a reader took the first ones, and none past the end.
    for (std::size_t first : {0u, 1u, 2u, 3u, 9u}) {
        const std::vector<RunWarning> since = warnings.ListFrom(first);
        ASSERT_EQ(since.size(), first < 3 ? 3 - first : 0u) << first;
        for (std::size_t i = 0; i < since.size(); ++i)
            EXPECT_EQ(since[i].message + since[i].nativeId,
                      list[first + i].message + list[first + i].nativeId);
    }
}

TEST(RunWarnings, ARunDamagedThroughoutKeepsABoundedListAndCountsTheRest) {
    RunWarnings warnings;
    const int threads = 4, each = (int)RunWarnings::kMaxKept / 2 + 10;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                warnings.Add(t * each + i + 1, "", "the scan's arrays cannot be decoded");
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(warnings.List().size(), RunWarnings::kMaxKept);
    EXPECT_EQ(warnings.Dropped(), (std::size_t)(threads * each) - RunWarnings::kMaxKept);
    EXPECT_FALSE(warnings.Empty());
}
