// The analysis a run's tree shows, as the page asks for it, and the items of that tree.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/Discovery.h"
#include "host/view/ViewRun.h"

namespace msnav::host::view {

// Makes the session's tree show the analysis of options, searching again only when they differ from
// the ones it was made with. A new analysis gets a new session.
void EnsureAnalysis(RunContext& context, const DiscoveryOptions& options);

// The item at a path of sibling positions ("0.3.1"; empty for the root). Throws ApiError 400 for a
// malformed path and 404 for one that leads nowhere.
HTREEITEM ItemAtPath(const CTreeCtrl& tree, const std::string& path);

// The first item with this label, in pre-order; nullptr when there is none.
HTREEITEM ItemWithLabel(const CTreeCtrl& tree, const std::string& label);

// The path of an item, as ItemAtPath reads it.
std::string PathOf(const CTreeCtrl& tree, HTREEITEM item);

// The children of parent (the top-level items for nullptr) from position offset on: label, image, path
// and whether it has children of its own, at most limit of them. A run of many experiments has tens of
// thousands of top-level items, which the page fetches a page at a time. With all, each child's
// descendants follow in "children", in pre-order, and limit counts them too. "total" is the number of
// parent's children; "truncated" says that the listing stopped at limit.
nlohmann::json TreeItems(const CTreeCtrl& tree, HTREEITEM parent, std::size_t offset, bool all,
                         std::size_t limit);

} // namespace msnav::host::view
