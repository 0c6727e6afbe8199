// The query spectra of a run, rebuilt through its session as the spectrum command rebuilds them: the
// items of the kinds asked for, one item, or one scan; and the query trees of its MS2 precursors.
#pragma once

#include <string>
#include <vector>

#include "search/TreeSearch.h"
#include "session/RunSession.h"

namespace msnav::session {

struct QueryKinds {
    bool composite = true;
    bool total = true;
    bool average = false;
    bool single = false;
};

// "composite", "total", "average", "single", "all", or several of them comma-separated. Throws
// UsageError naming --kind.
QueryKinds ParseQueryKinds(const std::string& text);

// A query's precursors are its label's, to two decimals, except on an accurate-mass run where its
// precursor labels ("PM MS2" ...) name the exact mass of a stage that rounds to the label's.
struct RunQuery {
    std::string label; // the item label, or "scan N"
    std::string kind;  // "composite", "total composite", "average", "single"
    search::Query query;
    bool centroided = false; // a profile spectrum turned into peaks
};

// The queries of the kinds, in tree order.
std::vector<RunQuery> QueriesOfKinds(RunSession& session, const QueryKinds& kinds);
// The query of one item label; throws HostError as RunSession::SpectrumOfLabel does, and for a label
// whose precursors cannot be read.
RunQuery QueryOfLabel(RunSession& session, const std::string& label);
// The query of one scan; throws HostError for an MS1 scan.
RunQuery QueryOfScan(RunSession& session, int scan);

struct RunTreeQuery {
    std::string label; // "MS2 precursor 523.28"
    search::TreeQuery tree;
};

// The query trees: for each MS2 precursor, its average MS2 spectrum and the average spectrum of each
// of its MS3, MS4 ... chains (a library record holds one stage's spectrum, as an average does; a
// composite would add the earlier stages' peaks). Only the tree of onlyPrecursor when it is given
// (a label of any item under it).
std::vector<RunTreeQuery> TreeQueries(RunSession& session, const std::string& onlyItem = "");

} // namespace msnav::session
