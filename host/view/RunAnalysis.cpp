#include "host/view/RunAnalysis.h"

#include "session/HostError.h"
#include "session/Rebuild.h"

namespace msnav::view {

using namespace session;
using namespace formats;

namespace {

using Json = nlohmann::ordered_json;

// Identifier of the page's tree control in the session's window (the session's own tree has 1001).
constexpr UINT kBrowseTreeId = 1002;

// The options that decide which experiments are found; the arrangement is only how they are shown.
std::string AnalysisKey(const DiscoveryOptions& options) {
    auto window = [](const std::optional<Window>& w) {
        return w ? std::to_string(w->low) + ":" + std::to_string(w->high) : std::string("-");
    };
    // An absent option becomes "-", so options with nothing set give "-|-|-". The bars are there
    // in every key, so none is ever empty, and an empty analysisKey can stand for "no valid
    // analysis".
    return (options.tolerance ? std::to_string(*options.tolerance) : std::string("-")) + "|" +
           window(options.time) + "|" + window(options.mass);
}

Json ItemJson(const CTreeCtrl& tree, HTREEITEM item, TreeView view, const std::string& path) {
    Json json = TreeItemDocument(tree, item, view);
    json["path"] = path;
    json["has_children"] = tree.GetChildItem(item) != nullptr;
    return json;
}

// Appends the children of parent (and with all, their descendants) to out; false once limit is hit.
bool AppendChildren(const CTreeCtrl& tree, HTREEITEM parent, TreeView view, const std::string& prefix,
                    std::size_t offset, bool all, std::size_t limit, std::size_t& listed, Json& out) {
    HTREEITEM child = parent ? tree.GetChildItem(parent) : tree.GetRootItem();
    std::size_t index = 0;
    // Skipped siblings do not count towards limit, but they do advance index, so the paths below
    // hold true positions: with offset 200 the first item listed is "200".
    for (; child != nullptr && index < offset; child = tree.GetNextSiblingItem(child))
        ++index;
    for (; child != nullptr; child = tree.GetNextSiblingItem(child), ++index) {
        // Tested before an item is added, so false means that at least one more item exists. A
        // listing that ends exactly at limit is still complete.
        if (listed >= limit)
            return false;
        // listed is shared by reference through the whole recursion, and an item is counted before
        // its descendants, which makes limit apply in pre-order.
        ++listed;
        std::string path = prefix.empty() ? std::to_string(index) : prefix + "." + std::to_string(index);
        Json item = ItemJson(tree, child, view, path);
        bool complete = true;
        if (all && tree.GetChildItem(child) != nullptr) {
            item["children"] = Json::array();
            // The offset applies to the outermost level only; descendants are taken from position
            // 0.
            complete = AppendChildren(tree, child, view, path, 0, all, limit, listed, item["children"]);
        }
        // The item is added even when its descendants were cut short, so the part already listed
        // is kept. Its "children" may then be empty although "has_children" is true.
        out.push_back(std::move(item));
        if (!complete)
            return false;
    }
    return true;
}

} // namespace

void StartAnalysis(RunContext& context, OpenRun run) {
    // The page starts from the run's one-call analysis, whatever discovery the options name.
    run.options.tolerance.reset();
    run.options.time.reset();
    run.options.mass.reset();
    const DiscoveryOptions defaults;
    context.session = std::make_unique<RunSession>(std::move(run), RunSession::Discovery::WhenNeeded);
    context.analysisKey = AnalysisKey(defaults);
    // Both trees are filled while the run is still reported as opening: the page's first tree and
    // first spectrum then need no fill.
    context.session->ShowTree(TreeView::ByMass, true);
    ShowAnalysis(context, defaults);
}

TreeView ViewOf(const DiscoveryOptions& options) {
    return options.byExperiment ? TreeView::ByExperiment : TreeView::ByMass;
}

CTreeCtrl& ShowAnalysis(RunContext& context, const DiscoveryOptions& options) {
    std::string key = AnalysisKey(options);
    if (key != context.analysisKey) {
        // The browsing tree is a child of the session's window, which a new discovery replaces.
        context.browse.reset();
        context.browseKey.clear();
        // Cleared until Rediscover has returned: if it throws, the next request finds no matching
        // key and discovers again instead of using a half-made analysis.
        context.analysisKey.clear();
        context.session->Rediscover(options);
        context.analysisKey = key;
    }
    if (!context.browse) {
        context.browse = std::make_unique<CTreeCtrl>();
        if (!context.browse->Create(WS_CHILD | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                                    CRect(0, 0, 300, 600), &context.session->Session().MainWindow(),
                                    kBrowseTreeId))
            throw ApiError(500, "cannot create a tree control for the page");
    }
    // One of "m", "ms", "e" or "es". As it is never empty, a cleared browseKey forces a fill, both
    // for a new control and after a fill that threw.
    const std::string arrangement =
        std::string(options.byExperiment ? "e" : "m") + (options.includeScans ? "s" : "");
    if (arrangement != context.browseKey) {
        context.browseKey.clear();
        context.session->Engine().FillOtherTree(context.browse.get(), options.byExperiment,
                                                options.includeScans);
        context.browseKey = arrangement;
    }
    return *context.browse;
}

HTREEITEM ItemAtPath(const CTreeCtrl& tree, const std::string& path) {
    try {
        return ItemAtTreePath(tree, path);
    } catch (const UsageError& e) {
        throw ApiError(400, e.what());
    } catch (const HostError& e) {
        throw ApiError(404, e.what());
    }
}

std::string PathOf(const CTreeCtrl& tree, HTREEITEM item) {
    return TreePathOf(tree, item);
}

Json TreeItems(const CTreeCtrl& tree, HTREEITEM parent, TreeView view, std::size_t offset, bool all,
               std::size_t limit) {
    // Counted over all the children whatever offset and limit are, so the page can tell how many
    // there are to fetch.
    std::size_t total = 0;
    for (HTREEITEM child = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); child != nullptr;
         child = tree.GetNextSiblingItem(child))
        ++total;
    Json items = Json::array();
    std::size_t listed = 0;
    bool complete = AppendChildren(tree, parent, view, parent ? PathOf(tree, parent) : std::string(), offset,
                                   all, limit, listed, items);
    Json json;
    json["items"] = std::move(items);
    json["offset"] = offset;
    json["total"] = total;
    // With 5 children, offset 2 and limit 2, positions 2 and 3 are listed and this is true; with
    // limit 3 the listing reaches the end and it is false.
    json["truncated"] = !complete;
    return json;
}

} // namespace msnav::view
