// The read-ahead's lock guards the counters and the slots' flags; a slot's scan is written by the one
// worker that claimed its position and read by the reader after it saw the slot done, with the lock
// between the two.
#include "readahead/scan_read_ahead.h"

#include <algorithm>
#include <new>
#include <utility>

namespace rawfile {

ScanReadAhead::ScanReadAhead(std::shared_ptr<const RunData> run, std::vector<int> scans, std::size_t workers,
                             std::size_t window, std::size_t windowBytes)
    : m_run(std::move(run)), m_scans(std::move(scans)), m_window(std::max<std::size_t>(window, 1)),
      m_windowBytes(windowBytes), m_slots(m_window) {
    workers = std::max<std::size_t>(workers, 1);
    try {
        for (std::size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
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

void ScanReadAhead::Work() {
    for (;;) {
        std::size_t position;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The reader's next scan is always claimed, however many bytes wait: the reader never
            // waits for room that only it can make.
            const auto claimable = [&] {
                return m_stop || m_claimed >= m_scans.size() ||
                       (m_claimed < m_next + m_window && (m_bytes < m_windowBytes || m_claimed == m_next));
            };
            while (!claimable()) {
                ++m_idleWorkers;
                m_room.wait(lock);
                --m_idleWorkers;
            }
            if (m_stop || m_claimed >= m_scans.size())
                return;
            position = m_claimed++;
        }
        DecodedScan scan;
        bool decoded = false;
        if (const ScanRecord* record = m_run->Find(m_scans[position])) {
            try {
                scan = DecodeScan(*m_run, *record);
                decoded = true;
            } catch (const std::bad_alloc&) {
                // Left to the reader, which decodes it itself and meets the shortage there.
            }
        }
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot& slot = m_slots[position % m_window];
            slot.bytes = scan.Bytes();
            m_bytes += slot.bytes;
            slot.scan = std::move(scan);
            slot.decoded = decoded;
            slot.done = true;
            wake = m_readerWaits;
        }
        if (wake)
            m_ready.notify_one();
    }
}

void ScanReadAhead::Drop(std::unique_lock<std::mutex>& lock) {
    (void)lock;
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
            m_readerWaits = true;
            m_ready.wait(lock);
            m_readerWaits = false;
        }
        Slot& slot = m_slots[m_next % m_window];
        if (m_next == found) {
            decoded = slot.decoded;
            if (decoded)
                out = std::move(slot.scan);
        }
        Drop(lock);
        // Room for one more claim as soon as a position is gone (bytes freed may make room for more,
        // but the next drop wakes another).
        if (m_idleWorkers > 0)
            m_room.notify_one();
        if (m_next > found)
            break;
    }
    return decoded;
}

std::size_t ScanReadAhead::Position() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_next;
}

} // namespace rawfile
