#include "host/view/RunRequests.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "afx/printdlg.h"
#include "host/view/RequestParams.h"
#include "host/view/RunAnalysis.h"
#include "host/view/RunSpectra.h"
#include "plot/display.h"

namespace msnav::host::view {
namespace {

// Items of one tree listing at most; the page asks for more a page at a time.
constexpr std::size_t kDefaultItems = 1000;
constexpr std::size_t kMaxItems = 20000;

Reply JsonReply(const nlohmann::json& json) {
    // Labels come from the engine's wide texts; replace rather than throw on anything odd.
    return {json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json", {}};
}

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!in.good() && !in.eof())
        throw ApiError(500, "cannot read back the written file");
    return bytes.str();
}

// The file name of a download: the run's name without its extension, then what it holds.
std::string DownloadName(const std::string& runName, const std::string& suffix) {
    std::string stem = std::filesystem::path(runName).stem().string();
    return (stem.empty() ? "run" : stem) + suffix;
}

// The spectrum a request names, computed on the tree of its analysis.
RebuiltSpectrum RequestedSpectrum(RunContext& context, const httplib::Request& request, std::string& label) {
    const bool normalize = FlagParam(request, "normalize", false);
    const CTreeCtrl& tree = context.session->Tree();
    if (std::string path = TextParam(request, "path"); !path.empty()) {
        HTREEITEM item = ItemAtPath(tree, path);
        label = tree.GetItemText(item).ToUtf8();
        return ItemSpectrum(context, item, normalize);
    }
    if (std::string item = TextParam(request, "item"); !item.empty()) {
        HTREEITEM found = ItemWithLabel(tree, item);
        if (found == nullptr)
            throw ApiError(404, "no item of the tree is labelled " + Quoted(item));
        label = item;
        return ItemSpectrum(context, found, normalize);
    }
    if (std::string filter = TextParam(request, "filter"); !filter.empty()) {
        label = filter;
        return FilterSpectrum(context, filter, normalize);
    }
    if (request.has_param("scan")) {
        std::size_t scan = CountParam(request, "scan", 0, 0x7fffffff);
        label = "scan " + std::to_string(scan);
        return ScanSpectrum(context, (int)scan);
    }
    throw ApiError(400, "name the spectrum with path=, item=, filter= or scan=");
}

bool NamesSpectrum(const httplib::Request& request) {
    return request.has_param("path") || request.has_param("item") || request.has_param("filter") ||
           request.has_param("scan");
}

// What a desktop host's plot of the composite would hold, so that the provenance rows of the exported
// file describe the spectrum: the run, its scan and time range, the scans averaged, the tolerance it
// was grouped with.
void FillDisplaySet(CrawDisplaySet& display, CRawfile* source, CRawScan* plotted,
                    const RebuiltSpectrum& spectrum, double tolerance) {
    display.SetState(0);
    display.SetDataFile(source);
    display.SetRetentionTimeRange(spectrum.firstTime, spectrum.lastTime);
    display.SetAveragedScans(0, spectrum.scans);
    display.SetToleranceSettings({1, tolerance, 2}); // m/z, which the plot's units call amu (2)
    CspecRawDisplay* spectra = display.GetSpectrumDisplay();
    spectra->SetDataFile(source);
    spectra->SetLastPlottedData(&plotted, 1);
    spectra->SetCurrentPlot(0);
    spectra->SetScanRange(spectrum.firstScan, spectrum.lastScan);
}

// Confirming the print dialog prints to a PDF file while the object lives (on this thread).
class PrintToPdf {
public:
    explicit PrintToPdf(const std::string& path)
        : m_previous(AfxSetPrintHost(AfxPrintToPdfHost(CString(path.c_str())))) {}
    ~PrintToPdf() { AfxSetPrintHost(std::move(m_previous)); }
    PrintToPdf(const PrintToPdf&) = delete;
    PrintToPdf& operator=(const PrintToPdf&) = delete;

private:
    AFX_PRINT_HOST m_previous;
};

} // namespace

Reply RunInfo(RunContext& context, const std::string& id) {
    HostMSnData& engine = context.session->Engine();
    CRawfile* file = context.run.file.get();
    double start = 0, end = 0, low = 0, high = 0;
    engine.GetAnalysisTimes(file, &start, &end);
    engine.GetAnalysisMasses(file, &low, &high);
    return JsonReply({{"id", id},
                      {"name", FileNameOf(context.run.path)},
                      {"start_time", start},
                      {"end_time", end},
                      {"low_mass", low},
                      {"high_mass", high},
                      {"resolution", engine.GetAnalysisResolution(file)}});
}

Reply RunTree(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    std::string path = TextParam(request, "path");
    std::size_t offset = CountParam(request, "offset", 0, 100000000);
    std::size_t limit = CountParam(request, "limit", kDefaultItems, kMaxItems);
    bool all = FlagParam(request, "all", false);
    EnsureAnalysis(context, options);
    const CTreeCtrl& tree = context.session->Tree();
    HTREEITEM parent = path.empty() ? nullptr : ItemAtPath(tree, path);
    nlohmann::json json = TreeItems(tree, parent, offset, all, limit);
    json["path"] = path;
    json["tolerance"] = context.session->Engine().MassTolerance();
    return JsonReply(json);
}

Reply RunFilters(RunContext& context, const httplib::Request& request) {
    EnsureAnalysis(context, AnalysisParams(request));
    nlohmann::json filters = nlohmann::json::array();
    if (const CStringArray* texts = context.session->Engine().GetProcessingFilters())
        for (int i = 0; i < texts->GetSize(); ++i)
            filters.push_back(texts->GetAt(i).ToUtf8());
    return JsonReply({{"filters", std::move(filters)}});
}

Reply RunSpectrum(RunContext& context, const httplib::Request& request) {
    EnsureAnalysis(context, AnalysisParams(request));
    std::string label;
    RebuiltSpectrum spectrum = RequestedSpectrum(context, request, label);
    SpectrumReport report = MakeReport(*context.session, spectrum, label);
    return JsonReply(SpectrumJson(report, FlagParam(request, "normalize", false)));
}

Reply RunExport(RunContext& context, const httplib::Request& request, const std::string& temp,
                const std::string& runName) {
    EnsureAnalysis(context, AnalysisParams(request));
    HostMSnData& engine = context.session->Engine();
    std::string label;
    RebuiltSpectrum spectrum;
    if (NamesSpectrum(request))
        spectrum = RequestedSpectrum(context, request, label);
    else
        throw ApiError(400, "name the composite to export with path=, item= or filter=");
    if (spectrum.kind != MSnSpectrumComposite && spectrum.kind != MSnSpectrumTotalComposite)
        throw ApiError(422, Quoted(label) + " gives a " + KindName(spectrum.kind) +
                                " spectrum: only composite and total composite spectra can be exported");
    if (spectrum.scan->GetScanIndexEntry() == nullptr)
        throw ApiError(422, "the composite of " + Quoted(label) + " holds no scan to export");

    // The plotted copy carries the composite's own filter text, which the provenance rows show.
    CRawScan plotted(*spectrum.scan);
    plotted.SetFilterText(engine.SpectrumFilter());
    CrawDisplaySet display;
    FillDisplaySet(display, context.run.file.get(), &plotted, spectrum, engine.MassTolerance());
    if (!engine.ExportCompositeSpectrum(CString(temp.c_str()), &display)) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        const std::string reason = RawfileGetLastWriteError().ToUtf8();
        throw ApiError(500, "the export failed" + (reason.empty() ? std::string() : ": " + reason));
    }
    return {ReadAndRemove(temp), "application/octet-stream", DownloadName(runName, "-composite.mzML")};
}

Reply RunPrint(RunContext& context, const httplib::Request& request, const std::string& temp,
               const std::string& runName) {
    EnsureAnalysis(context, AnalysisParams(request));
    {
        PrintToPdf printer(temp);
        context.session->Engine().PrintTree(&context.session->MainWindow(), CString(runName.c_str()));
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(temp, ec))
        throw ApiError(500, "printing the tree failed");
    return {ReadAndRemove(temp), "application/pdf", DownloadName(runName, "-tree.pdf")};
}

} // namespace msnav::host::view
