// One run searched against a prepared library: its queries rebuilt through the session, searched, and
// the hits as table rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/RunSession.h"
#include "session/search/HitRow.h"
#include "session/search/SearchQueries.h"

namespace msnav::session {

struct RunSearchRequest {
    QueryKinds kinds;        // the items searched with, unless item or scan names one
    std::string item;        // one item label (for a tree: an MS2 precursor or a label under it)
    std::optional<int> scan; // one scan
    bool tree = false;       // MSn tree search
    search::HitOptions hits;
    bool bruteForce = false; // every record scored instead of the index
    int threads = 0;         // search workers (0: one less than the processors)
};

// The hits of the run's queries, query by query in tree order, best first. Discovery runs first when
// the request needs it; the session's warnings are left to the caller. Throws HostError as the
// session's spectrum calls do.
std::vector<HitRow> SearchRun(RunSession& session, const search::SpectralLibrary& library,
                              const RunSearchRequest& request);

} // namespace msnav::session
