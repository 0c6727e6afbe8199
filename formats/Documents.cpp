/*
 * Turns a run's item tree, filter list and summary into JSON documents with a fixed key order. The
 * RunSession overloads fetch the data from the session and pass it to the overloads that take
 * plain values. For a tree, ItemsUnder walks the siblings and calls itself for their children,
 * while TreeItemDocument describes each single item. An item's kind is worked out from its label
 * text, and that kind decides whether a scan number is read out of the same label.
 */
#include "formats/Documents.h"

#include <cwchar>

#include "tree/Labels.h"

namespace msnav::formats {

using namespace session;
namespace {

using Json = nlohmann::ordered_json;

// The scan number a scan or single spectrum label carries, as the engine reads it back.
std::optional<int> ScanOfLabel(const CString& label, const std::string& kind) {
    int scan = 0;
    double time = 0.0;
    if (kind == "scan") {
        // Both the number and the time must be read: a label that yields only the number counts as
        // having no scan.
        if (std::swscanf(label.GetString(), msnav::labels::kScanScan, &scan, &time) == 2)
            return scan;
        return std::nullopt;
    }
    if (kind == "single spectrum") {
        // Matching starts at the first opening parenthesis, so whatever the label says before it
        // does not matter. A label without one gives no number.
        const wchar_t* open = std::wcschr(label.GetString(), L'(');
        if (open != nullptr && std::swscanf(open, msnav::labels::kSingleScanPart, &scan) == 1)
            return scan;
    }
    return std::nullopt;
}

// The items from first on with their places, the parent's place being prefix (empty at the top).
Json ItemsUnder(const CTreeCtrl& tree, HTREEITEM first, TreeView view, const std::string& prefix) {
    // Starting from an array rather than a null value means that an item without children still
    // gets "children": [].
    Json items = Json::array();
    std::size_t index = 0;
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item), ++index) {
        Json json = TreeItemDocument(tree, item, view);
        // Positions count from 0 among siblings: the fourth child of the item at "2.0" gets
        // "2.0.3", and a top-level item just its index, such as "2". The place is handed down as
        // the prefix of the next level.
        const std::string place =
            prefix.empty() ? std::to_string(index) : prefix + "." + std::to_string(index);
        json["path"] = place;
        json["children"] = ItemsUnder(tree, tree.GetChildItem(item), view, place);
        items.push_back(std::move(json));
    }
    return items;
}

// An absent range becomes null, so the key stays in the document and readers need not test for it.
Json RangeJson(const std::optional<Range>& range) {
    if (!range)
        return nullptr;
    return Json{{"low", range->low}, {"high", range->high}};
}

Json TextOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

} // namespace

Json TreeItemDocument(const CTreeCtrl& tree, HTREEITEM item, TreeView view) {
    const CString text = tree.GetItemText(item);
    const std::string label = text.ToUtf8();
    const std::string kind = ItemKind(label, view);
    int image = 0, selected = 0;
    tree.GetItemImage(item, image, selected);
    Json json;
    json["label"] = label;
    json["kind"] = kind;
    json["image"] = image;
    // The item data is a 32-bit signed integer mass (0 for every item but precursor items).
    json["data"] = (std::int32_t)(std::intptr_t)tree.GetItemData(item);
    // The key is left out, not set to null, for items whose label carries no scan number.
    if (std::optional<int> scan = ScanOfLabel(text, kind))
        json["scan"] = *scan;
    return json;
}

Json TreeDocument(const CTreeCtrl& tree, const std::string& run, TreeView view, bool scanItems) {
    Json json;
    json["run"] = run;
    json["view"] = view == TreeView::ByExperiment ? "experiment" : "mass";
    // The view by experiment reports true whatever the caller asked for, because its scan items
    // are there regardless of the flag.
    json["scan_items"] = scanItems || view == TreeView::ByExperiment;
    json["items"] = ItemsUnder(tree, tree.GetRootItem(), view, "");
    return json;
}

Json TreeDocument(RunSession& session, TreeView view, bool scanItems) {
    return TreeDocument(session.ShowTree(view, scanItems), session.Path(), view, scanItems);
}

Json FiltersDocument(const std::string& run, const std::vector<std::string>& filters) {
    Json json;
    json["run"] = run;
    json["filters"] = filters;
    return json;
}

Json FiltersDocument(RunSession& session) {
    return FiltersDocument(session.Path(), session.Filters());
}

Json InfoDocument(const RunSummary& summary) {
    Json json;
    json["file"] = summary.path;
    json["size"] = summary.size;
    json["reader"] = summary.reader;
    json["scans"] = summary.scans;
    json["first_scan"] = summary.firstScan;
    json["last_scan"] = summary.lastScan;
    // Made an object up front so that a run without scans gives {} and not null. JSON keys must be
    // strings, so 340 scans of order 2 become "2": 340.
    Json byOrder = Json::object();
    for (const auto& [order, count] : summary.scansByOrder)
        byOrder[std::to_string(order)] = count;
    json["scans_by_order"] = std::move(byOrder);
    json["time_range"] = RangeJson(summary.time);
    json["mass_range"] = RangeJson(summary.mass);
    json["msn_time_range"] = RangeJson(summary.msnTime);
    json["precursor_range"] = RangeJson(summary.precursor);
    json["mass_resolution"] = summary.massResolution;
    const RawfileResolutionBasis& basis = summary.resolutionBasis;
    Json how;
    how["source"] = ResolutionSourceName(basis.source);
    // The lowest and highest order are given as a pair only when the resolution came from the
    // analyzers; for any other source the value is null.
    how["ms_orders"] = basis.source == RawfileResolutionSource::Analyzers
                           ? Json::array({basis.lowestOrder, basis.highestOrder})
                           : Json();
    how["accurate_mass_scans"] = basis.accurateMassScans;
    how["unit_resolution_scans"] = basis.unitResolutionScans;
    how["unnamed_scans"] = basis.unnamedScans;
    json["mass_resolution_basis"] = std::move(how);
    json["default_tolerance"] = summary.defaultTolerance;
    json["instrument"] = TextOrNull(summary.instrument);
    json["acquisition_date"] = TextOrNull(summary.acquisitionDate);
    json["software"] = summary.software;
    return json;
}

} // namespace msnav::formats
