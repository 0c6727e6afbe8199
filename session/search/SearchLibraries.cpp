#include "session/search/SearchLibraries.h"

#include <cstdlib>
#include <filesystem>

#include "search/IndexCache.h"
#include "session/HostError.h"
#include "session/OutputFile.h"

namespace msnav::session {
namespace {

// Where the caches of a library may be: the folder --cache-dir names, else beside the library and
// then the user's cache folder ($XDG_CACHE_HOME/msnav, ~/.cache/msnav).
std::vector<std::string> CacheCandidates(const std::string& library, const std::string& cacheDir) {
    if (!cacheDir.empty())
        return {search::CachePath(library, cacheDir)};
    std::vector<std::string> paths = {search::CachePath(library, "")};
    std::string folder;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        folder = std::string(xdg) + "/msnav";
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.cache/msnav";
    if (!folder.empty())
        paths.push_back(search::CachePath(library, folder));
    return paths;
}

// One library file. Null when it cannot be read (reported).
std::unique_ptr<search::SpectralLibrary> LoadLibrary(const std::string& path, const LibraryLoad& load) {
    auto fresh = [&] {
        auto library = std::make_unique<search::SpectralLibrary>(load.options);
        library->SetThreads(load.threads);
        return library;
    };
    std::unique_ptr<search::SpectralLibrary> library = fresh();
    const std::vector<std::string> caches =
        load.useCache ? CacheCandidates(path, load.cacheDir) : std::vector<std::string>();
    for (const std::string& cache : caches) {
        std::string why;
        const search::CacheState state = search::LoadCache(cache, path, load.options, *library, why);
        if (state == search::CacheState::Loaded)
            return library;
        if (state == search::CacheState::Damaged)
            load.warn("the search cache " + Quoted(cache) + " of library " + Quoted(path) + " is damaged (" +
                      why + "); the library is read again");
        library = fresh();
    }
    std::size_t problems = 0;
    std::size_t records = 0;
    try {
        records = library->AddFile(path, [&](const search::LibraryProblem& problem) {
            if (++problems <= kProblemLines)
                load.warn("library " + Quoted(path) + ", " + problem.text + "; skipped");
        });
    } catch (const search::LibraryError& e) {
        load.error(e.what());
        return nullptr;
    }
    if (problems > kProblemLines)
        load.warn("library " + Quoted(path) + ": " + std::to_string(problems - kProblemLines) +
                  " more bad records skipped");
    if (records == 0) {
        load.warn("library " + Quoted(path) + " holds no spectrum that can be read");
        return library;
    }
    library->Build(load.threads);
    std::string lastWhy;
    for (const std::string& cache : caches) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(cache).parent_path(), error);
        // Written beside the cache's place and renamed over it, so that a search running at the same
        // time maps either the old cache or the whole new one.
        try {
            WriteFileAtomically(cache, [&](const std::string& file) {
                std::string why;
                return search::WriteCache(file, path, *library, why) ? std::string() : why;
            });
            return library;
        } catch (const HostError& e) {
            lastWhy = e.what();
        }
    }
    if (!caches.empty())
        load.warn(lastWhy + "; library " + Quoted(path) + " is read again next time");
    return library;
}

} // namespace

std::unique_ptr<search::SpectralLibrary> LoadLibraries(const std::vector<std::string>& paths,
                                                       const LibraryLoad& load, std::size_t& unreadable) {
    std::vector<std::unique_ptr<search::SpectralLibrary>> loaded;
    for (const std::string& path : paths) {
        std::unique_ptr<search::SpectralLibrary> one = LoadLibrary(path, load);
        if (!one) {
            ++unreadable;
            continue;
        }
        loaded.push_back(std::move(one));
    }
    // One library is searched as it was loaded (a cache's mapping, say); several are merged and indexed
    // together.
    if (loaded.size() == 1 && loaded.front()->Built())
        return std::move(loaded.front());
    auto all = std::make_unique<search::SpectralLibrary>(load.options);
    for (const auto& one : loaded)
        all->Merge(*one);
    loaded.clear();
    all->Build(load.threads);
    return all;
}

} // namespace msnav::session
