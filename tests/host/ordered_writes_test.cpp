// Texts composed on worker threads are written in the order they were handed in, by one thread at a
// time; a failure of a compose or a write stops the writes from it on and comes back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "formats/OrderedWrites.h"

using msnav::formats::OrderedWrites;

namespace {

// A compose that takes longer for some texts than for others, so that they finish out of order.
OrderedWrites::Compose Text(int k) {
    return [k] {
        std::this_thread::sleep_for(std::chrono::microseconds((k * 7919) % 13 * 50));
        return std::to_string(k) + ";";
    };
}

} // namespace

TEST(OrderedWrites, WritesInTheOrderHandedIn) {
    for (const std::size_t workers : {0u, 1u, 3u, 8u}) {
        std::string written;
        std::atomic<int> writing{0};
        bool overlapped = false;
        OrderedWrites writes(workers, 5, [&](const std::string& text) {
            overlapped = overlapped || writing.fetch_add(1) != 0;
            written += text;
            writing.fetch_sub(1);
        });
        std::string expected;
        for (int k = 0; k < 300; ++k) {
            writes.Add(Text(k));
            expected += std::to_string(k) + ";";
        }
        writes.Finish();
        EXPECT_EQ(written, expected) << workers << " workers";
        EXPECT_FALSE(overlapped) << workers << " workers";
    }
}

TEST(OrderedWrites, AFailureStopsTheWritesAfterItAndReachesTheCaller) {
    struct Case {
        bool inCompose;
        std::size_t workers;
    };
    for (const Case c : {Case{true, 0}, Case{true, 4}, Case{false, 0}, Case{false, 4}}) {
        std::vector<std::string> written;
        OrderedWrites writes(c.workers, 4, [&](const std::string& text) {
            if (!c.inCompose && text == "failing")
                throw std::runtime_error("disk full");
            written.push_back(text);
        });
        bool thrown = false;
        try {
            for (int k = 0; k < 100; ++k)
                writes.Add([k, &c]() -> std::string {
                    if (k == 10 && c.inCompose)
                        throw std::runtime_error("cannot compose");
                    return k == 10 ? "failing" : std::to_string(k);
                });
            writes.Finish();
        } catch (const std::runtime_error& error) {
            thrown = true;
            EXPECT_EQ(std::string(error.what()), c.inCompose ? "cannot compose" : "disk full");
        }
        EXPECT_TRUE(thrown);
        // In order and none from the failure on; on the calling thread every one before it.
        ASSERT_LE(written.size(), 10u) << "compose " << c.inCompose << ", " << c.workers << " workers";
        for (std::size_t k = 0; k < written.size(); ++k)
            EXPECT_EQ(written[k], std::to_string(k));
        if (c.workers == 0) {
            EXPECT_EQ(written.size(), 10u);
        }
    }
}
