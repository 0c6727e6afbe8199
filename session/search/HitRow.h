// One hit of a library search: which query met which record, with its score (and for tree searches
// the tree score); the hit tables (formats/SearchReport.h) write them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace msnav::session {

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

} // namespace msnav::session
