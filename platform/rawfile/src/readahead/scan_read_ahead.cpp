// The read-ahead's lock guards the list, the counters and the slots' flags; a slot's scan is written by
// the one worker that claimed its position and read by the reader after it saw the slot done, with
// the lock between the two. A new list is put in place only while no worker decodes, so that no
// scan of the last list lands in a slot of the new one.
#include "readahead/scan_read_ahead.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace msnav::rawfile {
namespace {

// How many forks this process came through (counted in the child, by the handler below).
std::atomic<unsigned> g_forks{0};

void CountFork() {
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

// Counted from the first read-ahead on: one made later has no parent's workers to miss.
unsigned ForksSoFar() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &CountFork); });
    return g_forks.load(std::memory_order_relaxed);
}

// The read-aheads a fork left behind, kept where a leak checker sees them held.
std::vector<ScanReadAhead*>& LeftByFork() {
    static auto* left = new std::vector<ScanReadAhead*>();
    return *left;
}

} // namespace

std::shared_ptr<ScanReadAhead> ScanReadAhead::Start(std::shared_ptr<const RunData> run, std::size_t workers,
                                                    std::size_t window, std::size_t windowBytes) {
    return std::shared_ptr<ScanReadAhead>(
        new ScanReadAhead(std::move(run), workers, window, windowBytes), [](ScanReadAhead* readAhead) {
            if (readAhead->OfThisProcess())
                delete readAhead;
            else
                LeftByFork().push_back(readAhead); // see the header: its threads are not here to end
        });
}

bool ScanReadAhead::OfThisProcess() const {
    return g_forks.load(std::memory_order_relaxed) == m_forks;
}

ScanReadAhead::ScanReadAhead(std::shared_ptr<const RunData> run, std::size_t workers, std::size_t window,
                             std::size_t windowBytes)
    : m_run(std::move(run)), m_window(std::max<std::size_t>(window, 1)), m_windowBytes(windowBytes),
      m_wakeRoom(std::max<std::size_t>(m_window / 4, 1)), m_slots(m_window), m_forks(ForksSoFar()) {
    workers = std::max<std::size_t>(workers, 1);
    try {
        for (std::size_t i = 0; i < workers; ++i) {
            m_threads.emplace_back([this] { Work(); });
            // Named here, before the stream's first list is taken: not after the thread that made it.
            pthread_setname_np(m_threads.back().native_handle(), "msnav-decode");
        }
    } catch (...) {
        Stop();
        throw;
    }
}

ScanReadAhead::~ScanReadAhead() {
    Stop();
}

void ScanReadAhead::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

bool ScanReadAhead::Claimable() const {
    // The reader's next scan is always claimed, however many bytes wait: the reader never waits for
    // room that only it can make.
    return m_stop || (!m_naming && m_claimed < m_scans.size() && m_claimed < m_next + m_window &&
                      (m_bytes < m_windowBytes || m_claimed == m_next));
}

void ScanReadAhead::Work() {
    for (;;) {
        int scanNumber;
        std::size_t position;
        bool withId;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!Claimable()) {
                ++m_idleWorkers;
                m_room.wait(lock);
                --m_idleWorkers;
            }
            if (m_stop)
                return;
            position = m_claimed++;
            scanNumber = m_scans[position];
            withId = m_withIds;
            ++m_decoding;
        }
        DecodedScan scan;
        bool decoded = false;
        if (const ScanRecord* record = m_run->Find(scanNumber)) {
            try {
                scan = DecodeScan(*m_run, *record);
                if (withId && m_run->peaks)
                    scan.nativeId = m_run->peaks->NativeId(record->fileIndex);
                decoded = true;
            } catch (const std::bad_alloc&) {
                // Left to the reader, which decodes it itself and meets the shortage there.
            }
        }
        bool wakeReader = false, quiet = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot& slot = m_slots[position % m_window];
            slot.bytes = scan.Bytes();
            m_bytes += slot.bytes;
            slot.scan = std::move(scan);
            slot.decoded = decoded;
            slot.done = true;
            wakeReader = m_readerWaits;
            quiet = --m_decoding == 0 && m_naming;
        }
        if (wakeReader)
            m_ready.notify_one();
        if (quiet)
            m_quiet.notify_one();
    }
}

void ScanReadAhead::Name(std::vector<int> scans, bool withIds) {
    std::vector<int> old;
    std::size_t wake = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_naming = true;
        m_quiet.wait(lock, [&] { return m_decoding == 0; });
        old.swap(m_scans);
        m_scans = std::move(scans);
        m_withIds = withIds && !m_scans.empty();
        m_hasTakenId = false;
        for (Slot& slot : m_slots)
            slot = Slot{};
        m_claimed = m_next = m_bytes = 0;
        m_naming = false;
        // As many workers as the list can keep busy; the others sleep on.
        wake = std::min(m_idleWorkers, std::min(m_scans.size(), m_window));
    }
    for (std::size_t i = 0; i < wake; ++i)
        m_room.notify_one();
}

void ScanReadAhead::Drop() {
    Slot& slot = m_slots[m_next % m_window];
    m_bytes -= slot.bytes;
    slot = Slot{};
    ++m_next;
}

bool ScanReadAhead::Take(int scan, DecodedScan& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::size_t end = std::min(m_scans.size(), m_next + m_window);
    std::size_t found = m_next;
    while (found < end && m_scans[found] != scan)
        ++found;
    if (found == end)
        return false;
    bool decoded = false;
    for (;;) {
        while (!m_slots[m_next % m_window].done) {
            // Its position not even claimed: the workers slept while the window was nearly full.
            if (m_claimed == m_next && m_idleWorkers > 0)
                m_room.notify_one();
            m_readerWaits = true;
            m_ready.wait(lock);
            m_readerWaits = false;
        }
        Slot& slot = m_slots[m_next % m_window];
        if (m_next == found) {
            decoded = slot.decoded;
            if (decoded)
                out = std::move(slot.scan);
            m_hasTakenId = decoded && m_withIds;
            if (m_hasTakenId) {
                m_takenScan = scan;
                m_takenId.swap(out.nativeId);
            }
        }
        Drop();
        // A sleeping worker is woken once a quarter of the window is free to claim, so that it
        // claims a run of positions for its wake-up: a reader slower than the workers (a Python
        // loop) would otherwise pay a system call a scan to wake a worker for a single claim. None
        // when the whole list is claimed, for idle workers woken for nothing cost as much.
        if (m_idleWorkers > 0 && m_claimed < m_scans.size() && m_next + m_window >= m_claimed + m_wakeRoom)
            m_room.notify_one();
        if (m_next > found)
            break;
    }
    return decoded;
}

bool ScanReadAhead::TakenId(int scan, std::string& id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasTakenId || m_takenScan != scan)
        return false;
    id = m_takenId;
    return true;
}

std::size_t ScanReadAhead::Position() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_next;
}

} // namespace msnav::rawfile
