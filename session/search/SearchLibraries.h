// The libraries of a search, prepared and indexed: each from its cache file when one is there and
// sound, else read (and its cache written for the next search); several merged into one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/SpectralLibrary.h"

namespace msnav::session {

struct LibraryLoad {
    search::LibraryOptions options;
    int threads = 0;
    bool useCache = true;
    std::string cacheDir; // empty: beside each library, else the user's cache folder
    // What the user should hear: warnings (bad records, a damaged cache) and errors (a library that
    // cannot be read), one line each without the program's name.
    std::function<void(const std::string&)> warn;
    std::function<void(const std::string&)> error;
};

// Bad records reported one line each, up to this many a library; the rest are counted.
inline constexpr std::size_t kProblemLines = 20;

// The libraries as one, built; unreadable counts those that could not be read (each reported).
std::unique_ptr<search::SpectralLibrary> LoadLibraries(const std::vector<std::string>& paths,
                                                       const LibraryLoad& load, std::size_t& unreadable);

} // namespace msnav::session
