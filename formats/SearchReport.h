// The hits of a search as a table (TSV, CSV) or a JSON document (docs/schemas/search.json).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/SearchOptions.h"
#include "search/SpectralLibrary.h"
#include "session/search/HitRow.h"

namespace msnav::formats {

using namespace session;

struct SearchSummary {
    std::string score; // the score's name
    double fragmentTolerance = 0.0;
    std::string precursorTolerance;
};

// The precursor tolerance as the command takes it: "any", "10ppm" or "0.02".
std::string PrecursorToleranceText(const search::PrecursorTolerance& tolerance);

// "tsv", "csv" or "json".
std::string FormatHits(const std::vector<HitRow>& rows, const search::SpectralLibrary& library,
                       const SearchSummary& summary, const std::string& format);

// The precursor difference of a hit in ppm: the library record's precursor at the query's last stage
// (its precursor m/z when it knows no chain) against the query's; NaN when either is unknown.
double PrecursorPpm(const HitRow& row, const search::LibraryRecord& record);

} // namespace msnav::formats
