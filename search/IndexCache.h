// The prepared records and fragment index of one library file, kept in a cache file so that the next
// search of the same library with the same options maps it instead of reading and indexing the library
// again. The cache names the library's size and modification time and the options it was prepared
// with: a library that changed, or other options, make it stale and it is rebuilt. It is never trusted
// blindly: a cache whose header, sizes, offsets, records or checksum do not agree is rebuilt too, and
// nothing is read past its end.
#pragma once

#include <string>

#include "search/SpectralLibrary.h"

namespace msnav::search {

// The cache file of library: beside it ("LIB.msnav-cache") when folder is empty, else in folder under a
// name made of the library's absolute path.
std::string CachePath(const std::string& library, const std::string& folder);

enum class CacheState { Loaded, Missing, Stale, Damaged };

// Reads the cache of library prepared with options into into (a library of that one file, built);
// why says what was wrong when the cache is stale or damaged.
CacheState LoadCache(const std::string& cache, const std::string& library, const LibraryOptions& options,
                     SpectralLibrary& into, std::string& why);

// Writes the cache of a built library of the one file library to the file cache (the caller puts it in
// place atomically). False with why when it cannot be written.
bool WriteCache(const std::string& cache, const std::string& library, const SpectralLibrary& built,
                std::string& why);

} // namespace msnav::search
