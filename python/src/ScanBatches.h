// The spectra of a list of scans in batches, for Run.scans. Two threads of its own run for the whole
// iteration: a reader goes through the list in order, a batch at a time under the run's lock
// (RunHandle::ReadScans, the engine's share), with the whole list named to the run's read-ahead once
// so that the decoding workers never wait between two batches; a layer copies each batch's peaks into
// columns and frees the batches handed out before. The caller takes the laid-out batches in order.
// At most kAhead batches are read or being read ahead of the caller's. Free of Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "python/src/RunHandle.h"

namespace msnav::python {

class ScanBatches {
public:
    // Batches read ahead of the one the caller holds, the one being read included. A batch holds at
    // most `batch` scans and ends early at kBatchBytes of peaks (each counted as read and as columns).
    static constexpr std::size_t kAhead = 3;
    static constexpr std::size_t kBatchBytes = std::size_t(32) << 20;

    // handle must outlive this object (the module's iterator keeps its run alive).
    ScanBatches(RunHandle& handle, std::vector<long long> scans, std::size_t batch);
    // Ends the threads (a batch being read is finished first) and drops what they held.
    ~ScanBatches();
    ScanBatches(const ScanBatches&) = delete;
    ScanBatches& operator=(const ScanBatches&) = delete;

    // The next batch in order, as ReadScans gives it, laid out (ScanRead::LayOut); empty once every
    // scan was read or after a read that failed. Throws what ReadScans throws (a closed run), after the
    // batches read before it, and again at every later call. spent is the batch handed out before,
    // freed away from the caller's thread.
    std::vector<ScanRead> Next(std::vector<ScanRead> spent = {});

private:
    struct Pipeline;
    // Starts the threads on the list from position `from` on.
    void Start(std::size_t from);
    // A child made by fork: the threads are its parent's; the batches not handed out are read again.
    void LeaveParentsPipeline();
    // The pipelines a parent process was running when it forked, kept where a leak checker sees them
    // held: in the child their threads are not there to join, and their locks may be held by them.
    static std::vector<Pipeline*>& LeftByFork();

    RunHandle& m_handle;
    const std::vector<long long> m_scans;
    const std::size_t m_batch;
    std::size_t m_handedOut = 0; // the first position not handed out yet
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace msnav::python
