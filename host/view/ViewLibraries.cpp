/*
 * Keeps one preparation of the spectral libraries for each score setting, filled by a detached
 * thread and looked up by a text key made of the options. Prepared finds or starts a preparation
 * and returns its library or throws the reason there is none yet; Status describes the default
 * one, and Record goes back to the library file for a single record. m_lock guards the table of
 * preparations, each preparation locks its own result, and the messages and the kept records have
 * locks of their own. No function here takes one of these locks while it holds another.
 */
#include "host/view/ViewLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "host/view/ApiError.h"
#include "search/LibraryReader.h"
#include "session/HostError.h"
#include "session/search/SearchLibraries.h"

namespace msnav::view {

using namespace session;

// Held through shared_ptr by the table, the filling thread and the requests looking at it, so it
// outlives its place in m_prepared. The thread writes library, unreadable and done together under
// lock; what is set before the thread starts and not changed afterwards, so it needs no lock.
struct ViewLibraries::Preparation {
    std::mutex lock;
    bool done = false;
    std::shared_ptr<const search::SpectralLibrary> library;
    std::size_t unreadable = 0;
    std::string what; // the setting, for the messages: "entropy, 0.02 m/z"
};

namespace {

// Settings with equal keys share one preparation, so an option that changes what is prepared has
// to be part of the key.
std::string OptionsKey(const search::LibraryOptions& options) {
    // %.17g gives enough digits to tell any two doubles apart: 0.1 becomes 0.10000000000000001.
    // Five doubles, one integer and six bars take at most 137 characters, which leaves 118 for the
    // score name.
    char key[256];
    std::snprintf(key, sizeof key, "%s|%.17g|%.17g|%.17g|%.17g|%d|%.17g",
                  search::ScoreName(options.score.kind).c_str(), options.score.tolerance,
                  options.score.mzPower, options.score.intensityPower, options.preprocess.precursorWindow,
                  options.preprocess.topPeaks, options.preprocess.minRelativeIntensity);
    return key;
}

std::string SettingText(const search::LibraryOptions& options) {
    char text[128];
    std::snprintf(text, sizeof text, "%s score, fragment tolerance %g m/z",
                  search::ScoreName(options.score.kind).c_str(), options.score.tolerance);
    return text;
}

// JSON has no NaN or infinity, so a value that is not finite goes out as null.
nlohmann::json OrNull(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The records kept for the mirror plot.
constexpr std::size_t kKeptRecords = 16;

} // namespace

void ViewLibraries::Messages::Add(const std::string& line, bool error) {
    std::lock_guard<std::mutex> hold(lock);
    // Each setting reads the same files again and meets the same bad records, so a line is kept
    // and printed the first time only. The text alone decides; the error flag changes just the
    // prefix on the terminal.
    if (!seen.insert(line).second)
        return;
    lines.push_back(line);
    std::fprintf(stderr, "msnav view: %s%s\n", error ? "" : "warning: ", line.c_str());
}

ViewLibraries::ViewLibraries(std::vector<std::string> paths) : m_paths(std::move(paths)) {
    m_defaultKey = OptionsKey(search::LibraryOptions{});
}

// A second call changes nothing, because the default key is then already in the table.
void ViewLibraries::Start() {
    if (!Any())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_prepared.count(m_defaultKey) == 0)
        m_prepared[m_defaultKey] = Begin(m_defaultKey, search::LibraryOptions{});
}

// Called with m_lock held, so it only starts the thread and returns; the reading happens outside
// that lock.
std::shared_ptr<ViewLibraries::Preparation> ViewLibraries::Begin(const std::string& key,
                                                                 const search::LibraryOptions& options) {
    auto preparation = std::make_shared<Preparation>();
    preparation->what = SettingText(options);
    // The thread holds what it fills and the messages, not this object: a server stopped while a
    // library is read ends at once.
    std::thread([preparation, options, paths = m_paths, messages = m_messages, key] {
        LibraryLoad load;
        load.options = options;
        // Half of the processors are left to the runs. hardware_concurrency may return 0 when it
        // does not know, and 1 / 2 is 0 too, so at least one thread is asked for; 8 processors
        // give 4.
        load.threads = std::max(1u, std::thread::hardware_concurrency() / 2);
        load.warn = [messages](const std::string& text) { messages->Add(text, false); };
        load.error = [messages](const std::string& text) { messages->Add(text, true); };
        std::shared_ptr<const search::SpectralLibrary> library;
        std::size_t unreadable = 0;
        // An exception leaving a thread function would end the process. Caught here, it leaves
        // library null, and done is still set below, so requests get a final 422 instead of 409
        // for ever.
        try {
            library = LoadLibraries(paths, load, unreadable);
        } catch (const std::exception& e) {
            messages->Add(std::string("the libraries cannot be prepared: ") + e.what(), true);
        }
        std::lock_guard<std::mutex> hold(preparation->lock);
        preparation->library = std::move(library);
        preparation->unreadable = unreadable;
        preparation->done = true;
    }).detach();
    return preparation;
}

std::shared_ptr<const search::SpectralLibrary>
ViewLibraries::Prepared(const search::LibraryOptions& options) {
    if (!Any())
        throw ApiError(404, "msnav view was started without a library: give one with --library LIB "
                            "(MGF or MSP)");
    const std::string key = OptionsKey(options);
    std::shared_ptr<Preparation> preparation;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_prepared.find(key);
        if (found == m_prepared.end()) {
            // The default key is never put in m_recent, so it is neither counted nor dropped. With
            // A, B, C, D in m_recent, a request for E drops A, and at most five preparations stay
            // in the table.
            if (key != m_defaultKey && m_recent.size() >= kMaxPrepared) {
                // Requests still searching the oldest keep it alive until they are done.
                m_prepared.erase(m_recent.front());
                m_recent.erase(m_recent.begin());
            }
            found = m_prepared.emplace(key, Begin(key, options)).first;
        }
        if (key != m_defaultKey) {
            // Moves the key to the end as the latest asked for: B asked for again turns A, B, C, D
            // into A, C, D, B. A refused request counts as well, since this comes before the check
            // of done.
            m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), key), m_recent.end());
            m_recent.push_back(key);
        }
        // The copy keeps the preparation alive once m_lock is released, even if another request
        // drops it from the table.
        preparation = found->second;
    }
    std::lock_guard<std::mutex> hold(preparation->lock);
    if (!preparation->done)
        throw ApiError(409, "the libraries are being read and prepared for the " + preparation->what +
                                "; ask again in a moment");
    // One unreadable library among several is no error as long as the others gave a spectrum. The
    // count only chooses the text here.
    if (!preparation->library || preparation->library->Size() == 0)
        throw ApiError(422, preparation->unreadable == m_paths.size()
                                ? std::string(m_paths.size() == 1 ? "the library cannot be read"
                                                                  : "none of the libraries can be read")
                                : std::string("the libraries hold no spectrum to search"));
    return preparation->library;
}

// Describes the default setting alone, while the messages come from every setting prepared so far.
// Without a library nothing is ever prepared and the state stays "none".
nlohmann::json ViewLibraries::Status() const {
    nlohmann::json json;
    json["libraries"] = m_paths;
    std::shared_ptr<Preparation> preparation;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (auto found = m_prepared.find(m_defaultKey); found != m_prepared.end())
            preparation = found->second;
    }
    std::string state = "none";
    std::size_t spectra = 0;
    std::size_t unreadable = 0;
    if (preparation) {
        std::lock_guard<std::mutex> hold(preparation->lock);
        state = !preparation->done                                         ? "loading"
                : preparation->library && preparation->library->Size() > 0 ? "ready"
                                                                           : "failed";
        spectra = preparation->library ? preparation->library->Size() : 0;
        unreadable = preparation->unreadable;
    }
    json["state"] = state;
    json["spectra"] = spectra;
    json["unreadable"] = unreadable;
    std::lock_guard<std::mutex> hold(m_messages->lock);
    json["messages"] = m_messages->lines;
    return json;
}

nlohmann::json ViewLibraries::Record(std::size_t file, std::size_t number) {
    if (file >= m_paths.size())
        throw ApiError(404, "there is no library " + std::to_string(file) + " (the libraries are 0 to " +
                                std::to_string(m_paths.size() - 1) + ", in the order given)");
    {
        // The lock is released before the file is read, so a long read does not hold up answers
        // for records already kept.
        std::lock_guard<std::mutex> hold(m_recordLock);
        for (const auto& [at, record] : m_records)
            if (at == std::make_pair(file, number))
                return record;
    }
    const std::string& path = m_paths[file];
    // The prepared peaks are weighted for the score: the record's own are read from its file again, a
    // stream up to the record as the search read it.
    search::LibraryRecord record;
    bool found = false;
    try {
        search::LibraryReader reader(path);
        while (reader.Next(record)) {
            reader.TakeProblems();
            // Relies on the reader giving records in rising number. Asked for 7 when 7 was skipped
            // as unreadable, the loop sees 6, then 8, and stops there with found false instead of
            // reading to the end.
            if (record.number >= number) {
                found = record.number == number;
                break;
            }
            record = search::LibraryRecord();
        }
    } catch (const search::LibraryError& e) {
        throw ApiError(422, e.what());
    }
    if (!found)
        throw ApiError(404,
                       "library " + Quoted(path) + " holds no readable record " + std::to_string(number));
    std::vector<double> mz, intensity;
    for (const search::Peak& peak : record.peaks) {
        mz.push_back(peak.mz);
        intensity.push_back(peak.intensity);
    }
    nlohmann::json json = {{"library", path},
                           {"record", record.number},
                           {"line", record.line},
                           {"name", record.name},
                           {"precursor_mz", OrNull(record.precursorMz)},
                           {"ms_level", record.Level()},
                           {"precursors", record.Chain()},
                           {"mz", std::move(mz)},
                           {"intensity", std::move(intensity)}};
    std::lock_guard<std::mutex> hold(m_recordLock);
    // The newest goes to the front, so the seventeenth record pushes out the one read longest ago.
    // A hit does not move a record forward.
    m_records.insert(m_records.begin(), {{file, number}, json});
    if (m_records.size() > kKeptRecords)
        m_records.pop_back();
    return json;
}

} // namespace msnav::view
