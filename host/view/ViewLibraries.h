// The spectral libraries of msnav view --library: read and prepared off the requests' way, once for
// each score setting a request asks for, and shared read-only by every run's searches.
//
// The libraries prepared for the default score begin loading on a thread of their own as soon as the
// server starts; another setting (a score, a fragment tolerance, a preprocessing) is prepared on a thread
// of its own when first asked for. Until a preparation is done a request is refused with 409 and what
// is being done, as a run still opening is: nothing waits for a library of millions of records.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "search/SpectralLibrary.h"

namespace msnav::view {

class ViewLibraries {
public:
    // Settings prepared at once beyond the default one; the least recently asked for goes first.
    static constexpr std::size_t kMaxPrepared = 4;

    explicit ViewLibraries(std::vector<std::string> paths);
    ViewLibraries(const ViewLibraries&) = delete;
    ViewLibraries& operator=(const ViewLibraries&) = delete;

    // Starts preparing the libraries for the default score.
    void Start();

    bool Any() const { return !m_paths.empty(); }
    const std::vector<std::string>& Paths() const { return m_paths; }

    // The libraries prepared for options. Throws ApiError: 409 while they are being prepared (the first
    // request starts it), 422 when no library could be read or none holds a spectrum.
    std::shared_ptr<const search::SpectralLibrary> Prepared(const search::LibraryOptions& options);

    // {libraries, state: "loading"|"ready"|"failed", spectra, messages}: what the page tells the user.
    nlohmann::json Status() const;

    // One record of library file (an index into Paths()) by its number, with its peaks as the file holds
    // them (the search's prepared peaks are weighted for the score): {library, record, line, name,
    // precursor_mz, ms_level, precursors, mz, intensity}. Throws ApiError 404 for a record the library does
    // not hold.
    nlohmann::json Record(std::size_t file, std::size_t number);

private:
    struct Preparation;
    std::shared_ptr<Preparation> Begin(const std::string& key, const search::LibraryOptions& options);

    std::vector<std::string> m_paths;
    mutable std::mutex m_lock;
    std::string m_defaultKey;
    std::map<std::string, std::shared_ptr<Preparation>> m_prepared;
    std::vector<std::string> m_recent; // keys other than the default one, the latest last
    // What the libraries reported (bad records, unreadable files), each once, in order; shared with the
    // preparing threads, which may outlive a request but not the messages.
    struct Messages {
        std::mutex lock;
        std::vector<std::string> lines;
        std::set<std::string> seen;
        void Add(const std::string& line, bool error);
    };
    std::shared_ptr<Messages> m_messages = std::make_shared<Messages>();
    // The records read last for the mirror plot, by file and number.
    std::mutex m_recordLock;
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, nlohmann::json>> m_records;
};

} // namespace msnav::view
