/*
 * Composes texts in parallel and writes them in the order they were added, using a ring of slots.
 * Three counters, guarded by the mutex, keep the order m_written <= m_claimed <= m_added; a
 * counter modulo the number of slots gives the slot. Add fills a slot, Work claims and composes
 * it, and WriteReady writes finished slots from the front. Composing and writing run without the
 * lock, and the first failure is kept in m_error for the calling thread.
 */
#include "formats/OrderedWrites.h"

#include <algorithm>
#include <utility>

namespace msnav::formats {

// The window is at least 1, since slot numbers are taken modulo its size.
OrderedWrites::OrderedWrites(std::size_t workers, std::size_t window, Write write)
    : m_write(std::move(write)), m_slots(std::max<std::size_t>(window, 1)) {
    // The destructor does not run when a constructor throws, so threads already started must be
    // stopped and joined here; destroying a joinable thread ends the program.
    try {
        for (std::size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        throw;
    }
}

OrderedWrites::~OrderedWrites() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

// One thread gives 0 workers and 4 give 3, as the calling thread counts as one. For the default on
// a single processor the result is still 1.
std::size_t OrderedWrites::WorkersFor(int readerThreads) {
    if (readerThreads == 1)
        return 0;
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = readerThreads > 1 ? (std::size_t)readerThreads : processors;
    return std::max<std::size_t>(threads - 1, 1);
}

void OrderedWrites::RethrowLocked(std::unique_lock<std::mutex>& lock) {
    if (m_error) {
        const std::exception_ptr error = m_error;
        lock.unlock();
        std::rethrow_exception(error);
    }
}

void OrderedWrites::Add(Compose compose) {
    if (m_threads.empty()) {
        if (m_error)
            std::rethrow_exception(m_error);
        try {
            m_write(compose());
        } catch (...) {
            m_error = std::current_exception();
            throw;
        }
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // With 4 slots, 6 added and 2 written, the call waits until a write makes room, so the slot it
    // takes next is free. A failure also ends the wait.
    m_space.wait(lock, [&] { return m_error || m_added - m_written < m_slots.size(); });
    RethrowLocked(lock);
    Slot& slot = m_slots[m_added % m_slots.size()];
    slot.compose = std::move(compose);
    slot.text.clear();
    slot.done = false;
    ++m_added;
    lock.unlock();
    m_work.notify_one();
}

void OrderedWrites::Finish() {
    if (m_threads.empty()) {
        if (m_error)
            std::rethrow_exception(m_error);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_space.wait(lock, [&] { return m_error || m_written == m_added; });
    RethrowLocked(lock);
}

void OrderedWrites::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Stopping is tested before claiming, so texts still unclaimed are dropped.
        m_work.wait(lock, [&] { return m_stop || m_claimed < m_added; });
        if (m_stop)
            return;
        Slot& slot = m_slots[m_claimed++ % m_slots.size()];
        Compose compose = std::move(slot.compose);
        // After a failure the slot is still marked done, with an empty text, so the front can move
        // on.
        const bool failed = m_error != nullptr;
        lock.unlock();
        std::string text;
        std::exception_ptr error;
        if (!failed) {
            try {
                text = compose();
            } catch (...) {
                error = std::current_exception();
            }
        }
        compose = nullptr; // what it held goes on this thread, not under the lock
        lock.lock();
        if (error && !m_error)
            m_error = error;
        slot.text = std::move(text);
        slot.done = true;
        WriteReady(lock);
    }
}

void OrderedWrites::WriteReady(std::unique_lock<std::mutex>& lock) {
    if (m_writing)
        return; // the thread that writes takes this text when it comes to it
    // Stays set while the lock is released for a write, which keeps other workers from writing out
    // of order.
    m_writing = true;
    while (m_written < m_added && m_slots[m_written % m_slots.size()].done) {
        Slot& slot = m_slots[m_written % m_slots.size()];
        std::string text = std::move(slot.text);
        slot.done = false;
        const bool failed = m_error != nullptr;
        lock.unlock();
        std::exception_ptr error;
        if (!failed) {
            try {
                m_write(text);
            } catch (...) {
                error = std::current_exception();
            }
        }
        text = std::string();
        lock.lock();
        if (error && !m_error)
            m_error = error;
        ++m_written;
        m_space.notify_all();
    }
    m_writing = false;
}

} // namespace msnav::formats
