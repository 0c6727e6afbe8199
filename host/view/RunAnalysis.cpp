#include "host/view/RunAnalysis.h"

#include <charconv>

#include "tree/TreeWalk.h"

namespace msnav::host::view {
namespace {

std::string AnalysisKey(const DiscoveryOptions& options) {
    auto window = [](const std::optional<Window>& w) {
        return w ? std::to_string(w->low) + ":" + std::to_string(w->high) : std::string("-");
    };
    return (options.tolerance ? std::to_string(*options.tolerance) : std::string("-")) + "|" +
           window(options.time) + "|" + window(options.mass) + "|" + (options.byExperiment ? "e" : "m") +
           (options.includeScans ? "s" : "");
}

int ImageOf(const CTreeCtrl& tree, HTREEITEM item) {
    int image = 0, selected = 0;
    return tree.GetItemImage(item, image, selected) ? image : -1;
}

nlohmann::json ItemJson(const CTreeCtrl& tree, HTREEITEM item, const std::string& path) {
    return {{"label", tree.GetItemText(item).ToUtf8()},
            {"image", ImageOf(tree, item)},
            {"path", path},
            {"has_children", tree.GetChildItem(item) != nullptr}};
}

// Appends the children of parent (and with all, their descendants) to out; false once limit is hit.
bool AppendChildren(const CTreeCtrl& tree, HTREEITEM parent, const std::string& prefix, std::size_t offset,
                    bool all, std::size_t limit, std::size_t& listed, nlohmann::json& out) {
    HTREEITEM child = parent ? tree.GetChildItem(parent) : tree.GetRootItem();
    std::size_t index = 0;
    for (; child != nullptr && index < offset; child = tree.GetNextSiblingItem(child))
        ++index;
    for (; child != nullptr; child = tree.GetNextSiblingItem(child), ++index) {
        if (listed >= limit)
            return false;
        ++listed;
        std::string path = prefix.empty() ? std::to_string(index) : prefix + "." + std::to_string(index);
        nlohmann::json item = ItemJson(tree, child, path);
        bool complete = true;
        if (all && tree.GetChildItem(child) != nullptr) {
            item["children"] = nlohmann::json::array();
            complete = AppendChildren(tree, child, path, 0, all, limit, listed, item["children"]);
        }
        out.push_back(std::move(item));
        if (!complete)
            return false;
    }
    return true;
}

} // namespace

void EnsureAnalysis(RunContext& context, const DiscoveryOptions& options) {
    std::string key = AnalysisKey(options);
    if (context.session && key == context.analysisKey)
        return;
    // The old session goes first: the application object of a thread is the first one made on it.
    context.session.reset();
    context.analysisKey.clear();
    context.hasComposite = false;
    context.session = std::make_unique<HostSession>();
    DiscoverAndFill(*context.session, context.run, options);
    context.analysisKey = key;
}

HTREEITEM ItemAtPath(const CTreeCtrl& tree, const std::string& path) {
    HTREEITEM item = nullptr;
    std::size_t start = 0;
    if (path.empty())
        return nullptr;
    while (start <= path.size()) {
        std::size_t end = path.find('.', start);
        if (end == std::string::npos)
            end = path.size();
        unsigned index = 0;
        auto [next, error] = std::from_chars(path.data() + start, path.data() + end, index);
        if (error != std::errc() || next != path.data() + end || end == start)
            throw ApiError(400, "malformed item path '" + path + "' (positions joined by dots: 0.2.1)");
        HTREEITEM child = item ? tree.GetChildItem(item) : tree.GetRootItem();
        for (unsigned i = 0; i < index && child != nullptr; ++i)
            child = tree.GetNextSiblingItem(child);
        if (child == nullptr)
            throw ApiError(404, "no tree item at path '" + path + "'");
        item = child;
        start = end + 1;
    }
    return item;
}

HTREEITEM ItemWithLabel(const CTreeCtrl& tree, const std::string& label) {
    CString text(label.c_str());
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != text; });
}

std::string PathOf(const CTreeCtrl& tree, HTREEITEM item) {
    std::string path;
    while (item != nullptr) {
        HTREEITEM parent = tree.GetParentItem(item);
        int index = 0;
        for (HTREEITEM sibling = parent ? tree.GetChildItem(parent) : tree.GetRootItem();
             sibling != nullptr && sibling != item; sibling = tree.GetNextSiblingItem(sibling))
            ++index;
        path = path.empty() ? std::to_string(index) : std::to_string(index) + "." + path;
        item = parent;
    }
    return path;
}

nlohmann::json TreeItems(const CTreeCtrl& tree, HTREEITEM parent, std::size_t offset, bool all,
                         std::size_t limit) {
    std::size_t total = 0;
    for (HTREEITEM child = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); child != nullptr;
         child = tree.GetNextSiblingItem(child))
        ++total;
    nlohmann::json items = nlohmann::json::array();
    std::size_t listed = 0;
    bool complete = AppendChildren(tree, parent, parent ? PathOf(tree, parent) : std::string(), offset, all,
                                   limit, listed, items);
    return {{"items", std::move(items)}, {"offset", offset}, {"total", total}, {"truncated", !complete}};
}

} // namespace msnav::host::view
