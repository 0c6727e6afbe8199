/*
 * Decides how many threads a job gets and runs it on them, handing the first failure back to the
 * caller.
 */
#include "search/WorkerThreads.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace msnav::search {

int WorkerCount(int threads) {
    if (threads > 0)
        return threads;
    // May be 0 when the count is unknown; 0 and 1 both give one worker, 8 gives 7.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? (int)processors - 1 : 1;
}

void RunWorkers(int workers, const std::function<void(int)>& work) {
    std::exception_ptr failure;
    std::mutex lock;
    auto guarded = [&](int worker) {
        try {
            work(worker);
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(guarded, w);
    // Guarded as well, because an exception leaving here would destroy unjoined threads and end
    // the process.
    guarded(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace msnav::search
