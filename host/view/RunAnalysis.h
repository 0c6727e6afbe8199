// The analysis a run's tree shows, as the page asks for it, and the items of that tree.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "formats/Documents.h"
#include "host/view/ViewRun.h"
#include "session/Discovery.h"

namespace msnav::view {

using namespace session;
using namespace formats;

// Finds the experiments of an open run with the one-call analysis (the options' defaults), at open.
void StartAnalysis(RunContext& context, OpenRun run);

// The arrangement options ask for (byExperiment).
TreeView ViewOf(const DiscoveryOptions& options);

// Makes the session's experiments those of the options' tolerance and windows, finding them again only
// when these differ from the ones they were found with, and returns the page's tree in the options'
// arrangement (byExperiment, includeScans), filled only when the arrangement changed.
CTreeCtrl& ShowAnalysis(RunContext& context, const DiscoveryOptions& options);

// The item at a path of sibling positions ("0.3.1"), as session/Rebuild.h reads it. Throws ApiError 400 for a
// malformed path and 404 for one that leads nowhere.
HTREEITEM ItemAtPath(const CTreeCtrl& tree, const std::string& path);

// The path of an item, as ItemAtPath reads it.
std::string PathOf(const CTreeCtrl& tree, HTREEITEM item);

// The children of parent (the top-level items for nullptr) from position offset on, at most limit of
// them, each an item of the tree document with its path and whether it has children. A run of many
// experiments has tens of thousands of top-level items, which the page fetches a page at a time. With
// all, each child's descendants follow in "children", in pre-order, and limit counts them too. "total"
// is the number of parent's children; "truncated" says that the listing stopped at limit.
nlohmann::ordered_json TreeItems(const CTreeCtrl& tree, HTREEITEM parent, TreeView view, std::size_t offset,
                                 bool all, std::size_t limit);

} // namespace msnav::view
