#include "python/src/ScanBatches.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace msnav::python {
namespace {

// The thread objects of jobs a parent process was running when it forked, kept where a leak checker
// sees them held: in the child they can be neither joined nor destroyed.
std::vector<std::thread*>& LeftByFork() {
    static auto* left = new std::vector<std::thread*>();
    return *left;
}

// The peaks a batch may hold, read and laid out: three batches are held at once.
constexpr std::size_t kBatchBytes = std::size_t(32) << 20;

void LayOutAll(std::vector<ScanRead>& reads) {
    for (ScanRead& read : reads)
        read.LayOut();
}

} // namespace

ScanBatches::ScanBatches(RunHandle& handle, std::vector<long long> scans, std::size_t batch)
    : m_handle(handle), m_scans(std::move(scans)), m_batch(std::max<std::size_t>(batch, 1)) {}

ScanBatches::~ScanBatches() {
    for (Job* job : {&m_layingOut, &m_reading}) {
        if (!job->thread.joinable())
            continue;
        if (job->process == getpid())
            job->thread.join(); // what it made, or threw, is not asked for
        else
            LeftByFork().push_back(new std::thread(std::move(job->thread)));
    }
}

std::vector<long long> ScanBatches::BatchAt(std::size_t start) const {
    const std::size_t end = std::min(m_scans.size(), start + m_batch);
    return std::vector<long long>(m_scans.begin() + (std::ptrdiff_t)start,
                                  m_scans.begin() + (std::ptrdiff_t)end);
}

bool ScanBatches::Launch(Job& job, std::function<void(Job&)> work) {
    try {
        job.error = nullptr;
        job.thread = std::thread([&job, work = std::move(work)] {
            try {
                work(job);
            } catch (...) {
                job.error = std::current_exception();
            }
        });
        job.process = getpid();
        return true;
    } catch (const std::system_error&) {
        return false; // no thread to be had: the work is done when it is asked for
    }
}

bool ScanBatches::Finish(Job& job, std::vector<ScanRead>& out) {
    if (!job.thread.joinable() && job.reads.empty())
        return false;
    if (job.thread.joinable())
        job.thread.join();
    if (job.error)
        std::rethrow_exception(std::exchange(job.error, nullptr));
    out = std::move(job.reads);
    job.reads.clear();
    return true;
}

void ScanBatches::LeaveParentsJobs() {
    const pid_t self = getpid();
    for (Job* job : {&m_layingOut, &m_reading})
        if (job->thread.joinable() && job->process != self) {
            m_nextRead = std::min(m_nextRead, job->start);
            LeftByFork().push_back(new std::thread(std::move(job->thread)));
            job->reads.clear();
            job->error = nullptr;
        }
}

std::vector<ScanRead> ScanBatches::TakeRead(std::size_t& start) {
    std::vector<ScanRead> reads;
    start = m_nextRead;
    if (!Finish(m_reading, reads)) {
        if (m_ended || m_nextRead >= m_scans.size())
            return reads;
        reads = m_handle.ReadScans(BatchAt(m_nextRead), kBatchBytes);
    }
    // A batch of large scans may end early (kBatchBytes): the next starts after its last scan.
    m_nextRead = start + reads.size();
    if (reads.empty() || reads.back().error)
        m_ended = true;
    return reads;
}

std::vector<ScanRead> ScanBatches::Next(std::vector<ScanRead> spent) {
    LeaveParentsJobs();
    if (m_failed)
        std::rethrow_exception(std::exchange(m_failed, nullptr));
    std::vector<ScanRead> out;
    std::size_t start = 0;
    if (!Finish(m_layingOut, out)) {
        out = TakeRead(start);
        LayOutAll(out);
    }
    if (out.empty())
        return out;
    // The pipeline: the batch read ahead is laid out, and the one after it read, while the caller
    // hands out this one. A read that fails here is told at the next batch, after this one.
    try {
        std::vector<ScanRead> read = TakeRead(start);
        if (!read.empty()) {
            m_layingOut.start = start;
            m_layingOut.reads = std::move(read);
            m_layingOut.spent = std::move(spent); // freed there, away from the caller's thread
            const bool started = Launch(m_layingOut, [](Job& job) {
                job.spent.clear();
                LayOutAll(job.reads);
            });
            if (!started) // laid out here, and handed out from the job's place as if it had run
                LayOutAll(m_layingOut.reads);
        }
        if (!m_ended && m_nextRead < m_scans.size()) {
            m_reading.start = m_nextRead;
            Launch(m_reading, [this, batch = BatchAt(m_nextRead)](Job& job) {
                job.reads = m_handle.ReadScans(batch, kBatchBytes);
            });
        }
    } catch (...) {
        m_failed = std::current_exception();
    }
    return out;
}

} // namespace msnav::python
