/*
 * Turns a request into queries, runs them against the library and flattens the hits into rows
 * ranked per query. Tree requests take their own path, one query tree per precursor; the others
 * become a flat list of queries, scored through the index or by brute force. Both paths number the
 * hits in the order the search returns them.
 */
#include "session/search/SearchRun.h"

#include "search/Searcher.h"
#include "search/TreeSearch.h"

namespace msnav::session {
namespace {

std::vector<HitRow> TreeRows(RunSession& session, const search::SpectralLibrary& library,
                             const RunSearchRequest& request) {
    std::vector<HitRow> rows;
    for (const RunTreeQuery& tree : TreeQueries(session, request.item)) {
        int rank = 0;
        for (const search::TreeHit& hit : search::SearchTree(library, tree.tree, request.hits)) {
            HitRow row;
            row.run = session.Path();
            row.query = tree.label;
            row.kind = "tree";
            row.msLevel = 2;
            row.chain = tree.tree.stages.front().chain;
            row.rank = ++rank;
            // The row names the record that matched the first stage, else the first stage matched.
            const search::StageMatch* shown = nullptr;
            for (const search::StageMatch& stage : hit.stages)
                if (stage.record && shown == nullptr)
                    shown = &stage;
            // Needs at least one stage with a record, or shown is still null here. With stages
            // {none, 12, 40} the entry is 12.
            row.entry = *shown->record;
            // Score and matches stay those of the first stage, even when the entry comes from a
            // later one.
            row.score = hit.stages.front().score;
            row.matches = hit.stages.front().matches;
            row.treeScore = hit.score;
            row.coverage = hit.coverage;
            row.stages = (int)hit.stages.size();
            row.matchedStages = hit.matchedStages;
            row.compound = hit.compound;
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace

std::vector<HitRow> SearchRun(RunSession& session, const search::SpectralLibrary& library,
                              const RunSearchRequest& request) {
    // Labels are looked up among the session's discovered items, so discovery must come before any
    // query is built; a scan is fetched by its number instead.
    if (!request.scan)
        session.Discover(TreeView::ByMass, request.kinds.single);
    if (request.tree)
        return TreeRows(session, library, request);
    std::vector<RunQuery> queries;
    // A scan wins over an item, and an item over the kinds.
    if (request.scan)
        queries.push_back(QueryOfScan(session, *request.scan));
    else if (!request.item.empty())
        queries.push_back(QueryOfLabel(session, request.item));
    else
        queries = QueriesOfKinds(session, request.kinds);
    // Keeps the order of queries, because hits[q] is matched to queries[q] by position below.
    std::vector<search::Query> plain;
    for (const RunQuery& query : queries)
        plain.push_back(query.query);
    std::vector<std::vector<search::Hit>> hits;
    // Brute force takes the queries one after another here; request.threads goes only to the
    // indexed search.
    if (request.bruteForce) {
        search::Searcher searcher(library);
        for (const search::Query& query : plain)
            hits.push_back(searcher.SearchBruteForce(query, request.hits));
    } else {
        hits = search::SearchAll(library, plain, request.hits, request.threads);
    }
    std::vector<HitRow> rows;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        int rank = 0;
        for (const search::Hit& hit : hits[q]) {
            HitRow row;
            row.run = session.Path();
            row.query = queries[q].label;
            row.kind = queries[q].kind;
            row.msLevel = queries[q].query.msLevel;
            row.chain = queries[q].query.chain;
            row.rank = ++rank;
            row.entry = hit.record;
            row.score = hit.score;
            row.matches = hit.matches;
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace msnav::session
