#include "host/view/RunRequests.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "afx/printdlg.h"
#include "afx/treewalk.h"
#include "host/CompositeExport.h"
#include "host/LibraryExport.h"
#include "host/PrintToPdf.h"
#include "host/documents/Documents.h"
#include "host/library/MgfWriter.h"
#include "host/view/RequestParams.h"
#include "host/view/RunAnalysis.h"

namespace msnav::host::view {
namespace {

// Items of one tree listing at most; the page asks for more a page at a time.
constexpr std::size_t kDefaultItems = 1000;
constexpr std::size_t kMaxItems = 20000;

Reply JsonReply(const nlohmann::ordered_json& json) {
    // Labels and paths are bytes; replace rather than throw on anything that is not UTF-8.
    return {
        json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), "application/json", {}};
}

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const bool ok = in.good() || in.eof();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!ok)
        throw ApiError(500, "cannot read back the written file");
    return bytes.str();
}

// The file name of a download: the run's name without its extension, then what it holds.
std::string DownloadName(const std::string& runName, const std::string& suffix) {
    std::string stem = std::filesystem::path(runName).stem().string();
    return (stem.empty() ? "run" : stem) + suffix;
}

bool HasLabel(const CTreeCtrl& tree, const std::string& label) {
    const CString text(label.c_str());
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != text; }) !=
           nullptr;
}

// The label a request names a spectrum by: path= in the tree the analysis shows, item= or filter=.
// Empty when it names a scan number or nothing.
std::string RequestedLabel(RunContext& context, const httplib::Request& request,
                           const DiscoveryOptions& options) {
    if (std::string path = TextParam(request, "path"); !path.empty()) {
        const CTreeCtrl& tree = ShowAnalysis(context, options);
        return tree.GetItemText(ItemAtPath(tree, path)).ToUtf8();
    }
    if (std::string item = TextParam(request, "item"); !item.empty())
        return item;
    return TextParam(request, "filter");
}

// A label that names no item of the run gets 404 with the nearest labels; any other failure to
// rebuild its spectrum (a precursor item, say) 422.
void CheckLabel(RunContext& context, const std::string& label) {
    if (!HasLabel(context.session->ShowTree(TreeView::ByMass, true), CollapseBlanks(label))) {
        try {
            context.session->SpectrumOfLabel(label); // for its message, which names the nearest labels
        } catch (const HostError& e) {
            throw ApiError(404, e.what());
        }
    }
}

void CheckScan(RunContext& context, std::size_t scan) {
    const runheader& header = context.session->Run().Stream()->GetRunHeader().RunHeader();
    if (scan < (std::size_t)std::max(header.nFirstScan, 0) ||
        scan > (std::size_t)std::max(header.nLastScan, 0))
        throw ApiError(404, "the run holds no scan " + std::to_string(scan) + " (its scans are " +
                                std::to_string(header.nFirstScan) + " to " +
                                std::to_string(header.nLastScan) + ")");
}

} // namespace

Reply RunInfo(RunContext& context) {
    return JsonReply(InfoDocument(SummarizeRun(context.session->Run())));
}

Reply RunWarningList(RunContext& context) {
    std::vector<RunWarning> warnings = context.session->Run().file->GetRunWarnings();
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const RunWarning& a, const RunWarning& b) { return a.scanNumber < b.scanNumber; });
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RunWarning& w : warnings)
        list.push_back({{"scan", w.scanNumber}, {"id", w.nativeId}, {"message", w.message}});
    return JsonReply(list);
}

Reply RunTree(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    std::string path = TextParam(request, "path");
    std::size_t offset = CountParam(request, "offset", 0, 100000000);
    std::size_t limit = CountParam(request, "limit", kDefaultItems, kMaxItems);
    bool all = FlagParam(request, "all", false);
    const CTreeCtrl& tree = ShowAnalysis(context, options);
    HTREEITEM parent = path.empty() ? nullptr : ItemAtPath(tree, path);
    nlohmann::ordered_json json = TreeItems(tree, parent, ViewOf(options), offset, all, limit);
    json["path"] = path;
    json["tolerance"] = context.session->Engine().MassTolerance();
    for (const std::string& warning : context.session->Warnings())
        json["warnings"].push_back(warning);
    return JsonReply(json);
}

Reply RunFilters(RunContext& context, const httplib::Request& request) {
    ShowAnalysis(context, AnalysisParams(request));
    return JsonReply(FiltersDocument(*context.session));
}

Reply RunSpectrum(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    const bool normalize = FlagParam(request, "normalize", false);
    const CTreeCtrl& shown = ShowAnalysis(context, options);
    // A path names the item itself, unless item= names another label (a bookmark of a tree since
    // changed): then the label decides.
    std::string path = TextParam(request, "path");
    const std::string named = TextParam(request, "item");
    if (!path.empty() && !named.empty()) {
        try {
            if (shown.GetItemText(ItemAtPath(shown, path)).ToUtf8() != CollapseBlanks(named))
                path.clear();
        } catch (const ApiError&) {
            path.clear();
        }
    }
    if (!path.empty()) {
        HTREEITEM item = ItemAtPath(shown, path); // 400 for a malformed path, 404 for one that leads nowhere
        // An item of the view by mass opens as itself: several groups may share an average label.
        if (ViewOf(options) == TreeView::ByMass)
            return JsonReply(
                SpectrumDocument(context.session->SpectrumOfPath(TreeView::ByMass, path, normalize)));
        // In the view by experiment the scan items give spectra, by their labels; the precursors none.
        const std::string label = shown.GetItemText(item).ToUtf8();
        if (ItemKind(label, TreeView::ByExperiment) == "experiment precursor")
            throw ApiError(422, Quoted(label) +
                                    " is a precursor item of an experiment and gives no spectrum of "
                                    "its own (its scan items do)");
    }
    std::string label = !path.empty()    ? shown.GetItemText(ItemAtPath(shown, path)).ToUtf8()
                        : !named.empty() ? named
                                         : TextParam(request, "filter");
    if (!label.empty()) {
        CheckLabel(context, label);
        return JsonReply(SpectrumDocument(context.session->SpectrumOfLabel(label, normalize)));
    }
    if (request.has_param("scan")) {
        std::size_t scan = CountParam(request, "scan", 0, 0x7fffffff);
        CheckScan(context, scan);
        return JsonReply(SpectrumDocument(context.session->SpectrumOfScan((int)scan)));
    }
    throw ApiError(400, "name the spectrum with path=, item=, filter= or scan=");
}

Reply RunExport(RunContext& context, const httplib::Request& request, const std::string& format,
                const std::string& temp, const std::string& runName) {
    DiscoveryOptions options = AnalysisParams(request);
    ShowAnalysis(context, options);
    std::string label = RequestedLabel(context, request, options);
    if (label.empty())
        throw ApiError(400, "name the composite to export with path=, item= or filter=");
    CheckLabel(context, label);
    RunSession& session = *context.session;
    session.ShowTree(TreeView::ByMass, true);
    session.Engine().SetNormalizeState(FlagParam(request, "normalize", false));
    RebuiltSpectrum spectrum = RebuildItem(session.Session(), session.Run(), label);
    try {
        CheckExportable(spectrum, label);
    } catch (const HostError& e) {
        throw ApiError(422, e.what());
    }
    if (format == "mgf")
        return {library::MgfDocument({LibraryRecord(session.Session(), session.Run(), spectrum, label)}),
                "chemical/x-mgf", DownloadName(runName, "-composite.mgf")};
    if (std::string why = WriteCompositeMzml(session.Session(), session.Run(), spectrum, temp);
        !why.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw ApiError(500, why);
    }
    return {ReadAndRemove(temp), "application/octet-stream", DownloadName(runName, "-composite.mzML")};
}

Reply RunPrint(RunContext& context, const httplib::Request& request, const std::string& temp,
               const std::string& runName) {
    DiscoveryOptions options = AnalysisParams(request);
    ShowAnalysis(context, options);
    // The engine prints its own tree: in the arrangement the page shows.
    context.session->ShowTree(ViewOf(options), options.includeScans);
    {
        PrintToPdf printer(temp);
        context.session->Engine().PrintTree(&context.session->Session().MainWindow(),
                                            CString(runName.c_str()));
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(temp, ec))
        throw ApiError(500, "printing the tree failed");
    return {ReadAndRemove(temp), "application/pdf", DownloadName(runName, "-tree.pdf")};
}

} // namespace msnav::host::view
