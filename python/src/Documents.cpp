/*
 * Copies a tree control and the engine's filter texts into JSON. The tree is walked along siblings
 * with a recursion into children, and an item's kind is worked out from the beginning of its label
 * alone. An empty tree or an absent filter list gives an empty array, not null.
 */
#include "python/src/Documents.h"

#include <string>

namespace msnav::python {
namespace {

bool StartsWith(const std::string& text, const char* head) {
    // Searching backwards from position 0 can match only at the very start, so the rest of the
    // label is not scanned.
    return text.rfind(head, 0) == 0;
}

// What an item stands for, read from its label as the engine writes them.
std::string KindOfLabel(const std::string& label) {
    if (StartsWith(label, "Total composite spectrum"))
        return "total composite";
    if (StartsWith(label, "Composite spectrum"))
        return "composite";
    if (StartsWith(label, "Average spectrum"))
        return "average";
    if (StartsWith(label, "Single spectrum"))
        return "single";
    if (StartsWith(label, "MS") || StartsWith(label, "Precursor"))
        return "precursor";
    // The tests above are case-sensitive; a label that none of them matches, an empty one
    // included, counts as a scan.
    return "scan";
}

// Takes the first of a row of siblings; for an item without children that is null, which ends the
// recursion with an empty array.
nlohmann::json ItemsFrom(const CTreeCtrl& tree, HTREEITEM first) {
    nlohmann::json items = nlohmann::json::array();
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        int image = 0, selected = 0;
        tree.GetItemImage(item, image, selected);
        std::string label = tree.GetItemText(item).ToUtf8();
        items.push_back({{"label", label},
                         {"kind", KindOfLabel(label)},
                         {"image", image},
                         {"data", (long long)tree.GetItemData(item)},
                         {"children", ItemsFrom(tree, tree.GetChildItem(item))}});
    }
    return items;
}

} // namespace

nlohmann::json TreeDocument(const CTreeCtrl& tree) {
    return ItemsFrom(tree, tree.GetRootItem());
}

nlohmann::json FiltersDocument(host::HostSession& session) {
    nlohmann::json filters = nlohmann::json::array();
    if (const CStringArray* texts = session.Engine().GetProcessingFilters())
        for (int i = 0; i < texts->GetSize(); ++i)
            filters.push_back(texts->GetAt(i).ToUtf8());
    return filters;
}

} // namespace msnav::python
