// Texts composed on worker threads and written in the order they were handed in: a run's library or
// its spectra as one mzML run, each record's text made from plain data (its peaks and facts, taken from
// the engine on the calling thread) while the calling thread computes the next spectra. At most
// `window` texts are in flight, so that a run of any size is written in the memory of a few records.
// The writes are made by one thread at a time, in order, by whichever worker finished the next text.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msnav::formats {

class OrderedWrites {
public:
    using Compose = std::function<std::string()>;
    using Write = std::function<void(const std::string&)>;

    // workers 0: every text is composed and written on the calling thread as it is handed in, with
    // no thread started. write may throw; the first exception of a compose or write is thrown by the
    // next Add or by Finish, and nothing after it is written.
    OrderedWrites(std::size_t workers, std::size_t window, Write write);
    // Stops the workers; texts not written by then are dropped.
    ~OrderedWrites();
    OrderedWrites(const OrderedWrites&) = delete;
    OrderedWrites& operator=(const OrderedWrites&) = delete;

    // Hands in the next text; waits while the window is full.
    void Add(Compose compose);
    // Waits until every text handed in is written.
    void Finish();

    // The worker threads of a pass whose calling thread computes the records, by the reader threads
    // asked for (0: the default): none for one thread.
    static std::size_t WorkersFor(int readerThreads);

private:
    struct Slot {
        Compose compose;
        std::string text;
        bool done = false;
    };
    void Work();
    // With the lock held: writes the finished texts at the front, in order, unless another thread does.
    void WriteReady(std::unique_lock<std::mutex>& lock);
    void RethrowLocked(std::unique_lock<std::mutex>& lock);

    Write m_write;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;  // a text waits to be composed, or the workers stop
    std::condition_variable m_space; // a text was written, or a failure came
    std::size_t m_added = 0, m_claimed = 0, m_written = 0;
    bool m_writing = false, m_stop = false;
    std::exception_ptr m_error;
};

} // namespace msnav::formats
