// Work in numbered blocks, done on worker threads and taken up on the calling thread in block order:
// the fast reader parses blocks of spectrum headers in parallel and hands them to the run builder one
// after another. Workers run at most `window` blocks ahead of the block being taken up, so the
// results waiting in between stay few; block b uses slot b % window of the caller's storage, which is
// free again once block b has been taken up.
#pragma once

#include <cstddef>
#include <functional>

namespace msnav::rawfile::fast {

struct PipelineSteps {
    // Runs on worker thread `worker` (0 to workers - 1; on the calling thread, as worker 0, when there
    // are no workers). False stops the work.
    std::function<bool(std::size_t block, std::size_t slot, std::size_t worker)> work;
    // Runs on the calling thread, for block 0, 1, 2, ... once its work is done. False stops the work.
    std::function<bool(std::size_t block, std::size_t slot)> takeUp;
};

// True when every block was worked and taken up. An exception thrown by either step stops the work
// and comes out of here once every worker has ended.
bool RunPipeline(std::size_t blocks, std::size_t workers, std::size_t window, const PipelineSteps& steps);

} // namespace msnav::rawfile::fast
