// The block pipeline on standard threads: one lock guards the counters; a block's slot is written by
// one worker and then read by the calling thread, with the lock between the two.
#include "fast/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace msnav::rawfile::fast {
namespace {

class Pipeline {
public:
    Pipeline(std::size_t blocks, std::size_t window, const PipelineSteps& steps)
        : m_blocks(blocks), m_window(window), m_steps(steps), m_done(window, false) {}

    void Worker(std::size_t worker) {
        for (;;) {
            std::size_t block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_room.wait(lock,
                            [&] { return m_stop || m_next >= m_blocks || m_next < m_takenUp + m_window; });
                if (m_stop || m_next >= m_blocks)
                    return;
                block = m_next++;
            }
            bool ok = false;
            std::exception_ptr error;
            try {
                ok = m_steps.work(block, block % m_window, worker);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (ok)
                    m_done[block % m_window] = true;
                else
                    Stop(error);
            }
            m_ready.notify_all();
            if (!ok)
                m_room.notify_all();
        }
    }

    // Takes up the blocks in order on the calling thread; false when the work stopped.
    bool TakeUp() {
        for (std::size_t block = 0; block < m_blocks; ++block) {
            const std::size_t slot = block % m_window;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [&] { return m_stop || m_done[slot]; });
                if (m_stop)
                    return false;
            }
            bool ok = false;
            std::exception_ptr error;
            try {
                ok = m_steps.takeUp(block, slot);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done[slot] = false;
                m_takenUp = block + 1;
                if (!ok)
                    Stop(error);
            }
            m_room.notify_all();
            if (!ok)
                return false;
        }
        return true;
    }

    void Finish() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
    }

    std::exception_ptr Error() const { return m_error; }

private:
    // Called with the lock held.
    void Stop(std::exception_ptr error) {
        m_stop = true;
        if (error && !m_error)
            m_error = error;
    }

    const std::size_t m_blocks, m_window;
    const PipelineSteps& m_steps;
    std::mutex m_mutex;
    std::condition_variable m_room;  // a worker may claim a block
    std::condition_variable m_ready; // a block's work is done, or the work stopped
    std::vector<bool> m_done;        // by slot
    std::size_t m_next = 0, m_takenUp = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
};

} // namespace

bool RunPipeline(std::size_t blocks, std::size_t workers, std::size_t window, const PipelineSteps& steps) {
    if (workers == 0 || blocks < 2) {
        for (std::size_t block = 0; block < blocks; ++block)
            if (!steps.work(block, 0, 0) || !steps.takeUp(block, 0))
                return false;
        return true;
    }
    window = std::max<std::size_t>(window, 1);
    Pipeline pipeline(blocks, window, steps);
    std::vector<std::thread> threads;
    bool ok = false;
    try {
        for (std::size_t i = 0; i < workers; ++i)
            threads.emplace_back([&pipeline, i] { pipeline.Worker(i); });
        ok = pipeline.TakeUp();
    } catch (...) {
        // A thread that cannot be started: the ones running are ended below and the error reported.
        pipeline.Finish();
        for (std::thread& t : threads)
            t.join();
        throw;
    }
    pipeline.Finish();
    for (std::thread& t : threads)
        t.join();
    if (std::exception_ptr error = pipeline.Error())
        std::rethrow_exception(error);
    return ok;
}

} // namespace msnav::rawfile::fast
