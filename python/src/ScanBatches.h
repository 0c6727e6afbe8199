// The spectra of a list of scans in batches, for Run.scans. Three batches are worked on at once: while
// the caller hands out one, the next has its peaks laid out as columns on a thread of its own and the
// one after it is read (RunHandle::ReadScans, the engine's share) on another, so that the engine, the
// copying of the peaks and the interpreter's objects run side by side. Free of Python.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "python/src/RunHandle.h"

namespace msnav::python {

class ScanBatches {
public:
    // handle must outlive this object (the module's iterator keeps its run alive).
    ScanBatches(RunHandle& handle, std::vector<long long> scans, std::size_t batch);
    // Waits for the batches being worked on.
    ~ScanBatches();
    ScanBatches(const ScanBatches&) = delete;
    ScanBatches& operator=(const ScanBatches&) = delete;

    // The next batch in order, as ReadScans gives it, laid out (ScanRead::LayOut); empty once every
    // scan was read or a read failed. Throws what ReadScans throws (a closed run). spent is the batch
    // handed out before, freed away from the caller's thread.
    std::vector<ScanRead> Next(std::vector<ScanRead> spent = {});

private:
    struct Job {
        std::thread thread;
        pid_t process = 0;     // the process that started the thread
        std::size_t start = 0; // the batch's first position in the list
        std::vector<ScanRead> reads;
        std::vector<ScanRead> spent; // a batch handed out, to be freed by the job
        std::exception_ptr error;
    };
    // Runs work on a thread of its own; false when no thread could be started.
    bool Launch(Job& job, std::function<void(Job&)> work);
    // Waits for the job and takes its batch (one left to it without a thread too); false when it
    // holds none. Rethrows what it threw.
    bool Finish(Job& job, std::vector<ScanRead>& out);
    // The scans of the batch from position start on.
    std::vector<long long> BatchAt(std::size_t start) const;
    // The next batch read: by the read job, else here; empty at the end. start: its first position.
    std::vector<ScanRead> TakeRead(std::size_t& start);
    // A child made by fork: the threads are its parent's, and their batches are read again.
    void LeaveParentsJobs();

    RunHandle& m_handle;
    const std::vector<long long> m_scans;
    const std::size_t m_batch;
    std::size_t m_nextRead = 0;  // the first position no read has been started for
    bool m_ended = false;        // a read failed: nothing after it is read
    std::exception_ptr m_failed; // a read job's error, thrown at the next batch asked for
    Job m_layingOut;             // the batch to hand out next
    Job m_reading;               // the batch after it
};

} // namespace msnav::python
