// The worker threads the library's index is built and its queries answered on.
#pragma once

#include <functional>

namespace msnav::search {

// threads when positive, else one less than the processors (at least one).
int WorkerCount(int threads);

// Runs work(0) ... work(workers - 1), each on a thread of its own (work(0) on the caller's), and returns
// when all have ended. An exception thrown by a worker is thrown again here, the first one only.
void RunWorkers(int workers, const std::function<void(int)>& work);

} // namespace msnav::search
