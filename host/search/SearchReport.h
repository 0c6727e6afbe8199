// The hits of a search as a table (TSV, CSV) or a JSON document (docs/schemas/search.json).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/SearchOptions.h"
#include "search/SpectralLibrary.h"

namespace msnav::host {

struct HitRow {
    std::string run;
    std::string query; // the query's item label
    std::string kind;  // composite, total composite, average, single, tree
    int msLevel = 0;
    std::vector<double> chain; // the query's precursors, first stage first
    int rank = 0;              // 1 for the best hit of its query
    std::size_t entry = 0;     // the library record, an index into the library
    double score = 0.0;
    int matches = 0;
    std::optional<double> treeScore; // tree searches: the tree score, coverage and stages
    double coverage = 0.0;
    int stages = 0;
    int matchedStages = 0;
    std::string compound;
};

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

} // namespace msnav::host
