// The block pipeline that parses headers on worker threads: blocks are taken up in order whatever
// the threads do, a step that fails or throws stops everything, and no thread outlives the call.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/rawfile/src/fast/pipeline.h"

namespace fast = msnav::rawfile::fast;

namespace {

struct Shape {
    // The window is the number of slots that blocks share; with 0 workers the worker index passed
    // to the work step must be 0.
    std::size_t blocks, workers, window;
};
// The shapes include no blocks at all, one block for four workers, a single slot, and more workers
// than slots (4 for 3, 12 for 2).
const Shape kShapes[] = {{0, 4, 8},   {1, 4, 8},    {100, 0, 1}, {100, 1, 1},
                         {100, 4, 3}, {257, 7, 28}, {5, 12, 2}};

} // namespace

TEST(FastPipeline, BlocksAreTakenUpInOrderWhateverTheThreads) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(std::to_string(shape.blocks) + " blocks, " + std::to_string(shape.workers) + " workers");
        // SIZE_MAX is not a multiple of ten, so a slot never written cannot pass for finished
        // work.
        std::vector<std::size_t> slots(shape.window, SIZE_MAX);
        std::vector<std::size_t> takenUp;
        // Atomic because several workers may count at once. The take-up list is a plain vector, so
        // take-up steps must not overlap.
        std::atomic<std::size_t> worked{0};
        fast::PipelineSteps steps;
        steps.work = [&](std::size_t block, std::size_t slot, std::size_t worker) {
            EXPECT_LT(worker, shape.workers == 0 ? 1 : shape.workers);
            slots[slot] = block * 10;
            ++worked;
            return true;
        };
        steps.takeUp = [&](std::size_t block, std::size_t slot) {
            EXPECT_EQ(slots[slot], block * 10); // the slot still holds this block's work
            takenUp.push_back(block);
            return true;
        };
        EXPECT_TRUE(fast::RunPipeline(shape.blocks, shape.workers, shape.window, steps));
        // Together with the ordered list below, this shows that each block was worked once and
        // taken up once.
        EXPECT_EQ(worked.load(), shape.blocks);
        ASSERT_EQ(takenUp.size(), shape.blocks);
        for (std::size_t i = 0; i < takenUp.size(); ++i)
            EXPECT_EQ(takenUp[i], i);
    }
}

TEST(FastPipeline, AStepThatFailsOrThrowsStopsTheWork) {
    // Without workers, with one and with several, a fault must reach the caller in the same way.
    for (std::size_t workers : {0u, 1u, 5u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        enum class Fault { WorkFails, TakeUpFails, WorkThrows, TakeUpThrows };
        for (Fault fault : {Fault::WorkFails, Fault::TakeUpFails, Fault::WorkThrows, Fault::TakeUpThrows}) {
            std::size_t lastTakenUp = SIZE_MAX;
            fast::PipelineSteps steps;
            steps.work = [&](std::size_t block, std::size_t, std::size_t) {
                // Block 37 lies well inside the 100, so with 4 slots many have been reused before
                // the fault.
                if (block == 37 && fault == Fault::WorkThrows)
                    throw std::bad_alloc();
                return !(block == 37 && fault == Fault::WorkFails);
            };
            steps.takeUp = [&](std::size_t block, std::size_t) {
                if (block == 37 && fault == Fault::TakeUpThrows)
                    throw std::runtime_error("take-up");
                // Recorded after the throw above but before the failing return: a take-up that
                // throws leaves at most 36 here, one that returns false leaves 37.
                lastTakenUp = block;
                return !(block == 37 && fault == Fault::TakeUpFails);
            };
            // A step that returns false makes the call return false, while an exception must reach
            // the caller with its own type, even when a worker threw it.
            switch (fault) {
            case Fault::WorkFails:
            case Fault::TakeUpFails:
                EXPECT_FALSE(fast::RunPipeline(100, workers, 4, steps));
                break;
            case Fault::WorkThrows:
                EXPECT_THROW(fast::RunPipeline(100, workers, 4, steps), std::bad_alloc);
                break;
            case Fault::TakeUpThrows:
                EXPECT_THROW(fast::RunPipeline(100, workers, 4, steps), std::runtime_error);
                break;
            }
            // Nothing after the faulty block is taken up.
            EXPECT_TRUE(lastTakenUp == SIZE_MAX || lastTakenUp <= 37);
            EXPECT_EQ(lastTakenUp == 37, fault == Fault::TakeUpFails);
        }
    }
}
