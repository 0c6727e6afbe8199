// Warnings of an open run: what a reader could not read as the run holds it (a scan whose arrays do
// not decode, values left out, limits met), one entry per scan and reason. Readers add to the list at
// open and while scans are read; hosts show it after a command, and may treat any entry as an error.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct RunWarning {
    int scanNumber = 0;   // the scan it concerns; 0 for the run as a whole
    std::string nativeId; // the spectrum's id as the run writes it (UTF-8), empty when not known
    std::string message;  // why, in a few words: "the m/z array is not valid base64"
};

// The warnings of one run. Safe to add to from several threads (the fast reader parses headers on
// worker threads). The same scan with the same message is kept once however often the scan is read,
// and at most kMaxKept entries are kept: a run damaged throughout should not fill memory with them.
class RunWarnings {
public:
    static constexpr std::size_t kMaxKept = 10000;

    void Add(int scanNumber, std::string nativeId, std::string message);
    // The kept entries, in the order they were noticed; those from position first on.
    std::vector<RunWarning> List() const;
    std::vector<RunWarning> ListFrom(std::size_t first) const;
    // Entries noticed beyond the kept ones.
    std::size_t Dropped() const;
    bool Empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RunWarning> m_list;
    std::set<std::pair<int, std::string>> m_seen;
    std::size_t m_dropped = 0;
};
