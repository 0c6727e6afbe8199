// The index list at the end of an indexedmzML document.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fast/mapped_file.h"

namespace msnav::rawfile::fast {

struct IndexEntry {
    std::string_view idRef; // raw attribute value
    std::uint64_t offset = 0;
};

// The entries of the spectrum index, in the order listed, and the offset of the indexList element.
// False when the document has no index list that can be read (its offset missing, out of the file or
// pointing elsewhere, or the list malformed). The entries are not checked against the spectra.
bool ReadSpectrumIndex(const MappedFile& file, std::vector<IndexEntry>& entries, std::uint64_t& listOffset);

} // namespace msnav::rawfile::fast
