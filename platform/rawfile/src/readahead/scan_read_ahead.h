// Scans decoded ahead of their reader: the reader names the scans it is about to read, in order, and
// worker threads decode them within a window that moves on as the reader takes them. At most `window`
// scans, and about `windowBytes` of decoded peaks, wait between the workers and the reader, so a pass
// over millions of scans never holds them all. Position p of the named list uses slot p % window.
// The workers are started once and wait between lists, so that a reader naming a short list for
// each of many computations does not start threads for each.
//
// A child made by fork has none of its parent's threads: a read-ahead made before the fork would
// wait there for workers that do not exist, and could not even be destroyed (its lock and
// conditions may be held by them). The child leaves it alone (OfThisProcess) and starts its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "readahead/decoded_scan.h"

namespace msnav::rawfile {

class ScanReadAhead {
public:
    // Starts `workers` threads (at least one) for run, whose peak source must allow concurrent reads;
    // they wait for a list. Throws what starting a thread throws, with every started one ended.
    // The pointer destroys the read-ahead only in the process that made it; in a child made by fork
    // it is kept, never touched again.
    static std::shared_ptr<ScanReadAhead> Start(std::shared_ptr<const RunData> run, std::size_t workers,
                                                std::size_t window, std::size_t windowBytes);
    // Stops the workers and waits for them, whatever is left undecoded or untaken.
    ~ScanReadAhead();
    ScanReadAhead(const ScanReadAhead&) = delete;
    ScanReadAhead& operator=(const ScanReadAhead&) = delete;

    // Replaces the named list (an empty list names none): waits for the scans of the last list being
    // decoded, drops what waits of it, and has the workers start on the new one. The reader's thread.
    // withIds: each scan's native id is read with its peaks.
    void Name(std::vector<int> scans, bool withIds = false);

    // The decoded peaks of scan when it is among the next named scans within the window: the named
    // scans before it are passed over. False when it is not (the reader decodes it itself); the
    // window then stays where it was.
    bool Take(int scan, DecodedScan& out);
    // The native id of scan when it is the scan taken last, of a list named with ids.
    bool TakenId(int scan, std::string& id) const;

    // The positions of the named list taken or passed over so far (for tests).
    std::size_t Position() const;
    std::size_t Workers() const { return m_threads.size(); }
    // False in a child made by fork after the read-ahead was started: its workers are not there, and
    // nothing of it may be used.
    bool OfThisProcess() const;

private:
    ScanReadAhead(std::shared_ptr<const RunData> run, std::size_t workers, std::size_t window,
                  std::size_t windowBytes);
    struct Slot {
        DecodedScan scan;
        std::size_t bytes = 0; // counted in m_bytes while the slot is done
        bool done = false;
        bool decoded = false; // false when the worker could not decode it (out of memory)
    };
    void Work();
    void Stop();
    // With the lock held: a worker may claim a position, or must end.
    bool Claimable() const;
    // With the lock held: drops position m_next, which must be done.
    void Drop();

    const std::shared_ptr<const RunData> m_run;
    const std::size_t m_window, m_windowBytes;
    const std::size_t m_wakeRoom; // free positions of the window that are worth a worker's wake-up
    std::vector<int> m_scans;
    bool m_withIds = false;
    std::vector<Slot> m_slots;
    int m_takenScan = 0; // the scan taken last, with its id, of a list named with ids
    bool m_hasTakenId = false;
    std::string m_takenId;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;  // a worker may claim a position
    std::condition_variable m_ready; // a position was decoded
    std::condition_variable m_quiet; // no worker is decoding (a new list may be named)
    std::size_t m_claimed = 0;       // the next position to claim
    std::size_t m_next = 0;          // the next position to take
    std::size_t m_bytes = 0;         // decoded bytes waiting in the window
    std::size_t m_decoding = 0;      // workers decoding a claimed position
    bool m_naming = false;           // a new list is being named: nothing is claimed
    bool m_stop = false;
    // Who waits, so that nobody is woken for nothing (a wake-up per scan costs more than the scan).
    std::size_t m_idleWorkers = 0;
    bool m_readerWaits = false;
    std::vector<std::thread> m_threads;
    const unsigned m_forks; // the forks this process had come through when the workers started
};

} // namespace msnav::rawfile
