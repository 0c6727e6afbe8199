/*
 * Answers the page's requests about one open run, each function turning query parameters into a
 * Reply or an ApiError with the HTTP status. Most first call ShowAnalysis, which brings the
 * session to the requested tolerance, windows and arrangement; only then do paths and labels have
 * a meaning. The RunContext carries state from one request to the next: the browsing tree, the
 * scans of items shown lately, the last scan read and the chromatograms. Nothing here locks that
 * context, so calls on one run must not overlap.
 */
#include "host/view/RunRequests.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "afx/printdlg.h"
#include "afx/treewalk.h"
#include "formats/BinaryArrays.h"
#include "formats/CompositeExport.h"
#include "formats/Documents.h"
#include "formats/LibraryExport.h"
#include "formats/PrintToPdf.h"
#include "formats/SearchReport.h"
#include "formats/library/MgfWriter.h"
#include "host/view/RequestParams.h"
#include "host/view/RunAnalysis.h"
#include "session/Rebuild.h"
#include "session/search/PrecursorToleranceArg.h"
#include "session/search/SearchRun.h"

namespace msnav::view {

using namespace session;
using namespace formats;

namespace {

// Items of one tree listing at most; the page asks for more a page at a time.
constexpr std::size_t kDefaultItems = 1000;
constexpr std::size_t kMaxItems = 20000;

Reply JsonReply(const nlohmann::ordered_json& json) {
    // Labels and paths are bytes; replace rather than throw on anything that is not UTF-8.
    return {json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), kJsonType, {}};
}

// Removal is tried even when reading failed, so that a failed request does not leave its temporary
// file behind, and an error in removing is ignored because the bytes are already in memory. The
// test looks at the input stream: a file that could not be opened has its fail bit set and ends in
// the 500, while an empty file gives an empty string.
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
    // Folders and the last extension go: "day1/a.mzML" gives "a", and "a.b.mzML" gives "a.b".
    std::string stem = std::filesystem::path(runName).stem().string();
    return (stem.empty() ? "run" : stem) + suffix;
}

// What a download holds, for its name: "-composite", "-total-composite", "-average", "-scan".
std::string KindSuffix(MSnSpectrumType kind) {
    if (kind == MSnSpectrumSingle)
        return "-scan";
    std::string name = KindName(kind);
    std::replace(name.begin(), name.end(), ' ', '-');
    return "-" + name;
}

// The walk goes on while the callback returns true, so it stops at the first item whose text
// equals the label; a null result means that none did. The comparison is exact, which is why
// CheckLabel collapses the blanks first.
bool HasLabel(const CTreeCtrl& tree, const std::string& label) {
    const CString text(label.c_str());
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != text; }) !=
           nullptr;
}

// The label a request names a spectrum by: path= in the tree the analysis shows, item= or filter=.
// Empty when it names a scan number or nothing.
std::string RequestedLabel(RunContext& context, const httplib::Request& request,
                           const DiscoveryOptions& options) {
    // path= comes before item=, and item= before filter=; an empty value counts as absent and
    // falls through to the next.
    if (std::string path = TextParam(request, "path"); !path.empty()) {
        // The callers have already shown the analysis with these same options, so the keys match
        // here and the tree is neither discovered nor filled again.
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
    // The search runs in the session's own tree, by mass and with scans, not in the page's
    // browsing tree. A label is therefore found whatever arrangement the page shows.
    if (!HasLabel(context.session->ShowTree(TreeView::ByMass, true), CollapseBlanks(label))) {
        try {
            // Should the rebuild succeed after all, nothing is thrown and the label passes.
            context.session->SpectrumOfLabel(label); // for its message, which names the nearest labels
        } catch (const HostError& e) {
            throw ApiError(404, e.what());
        }
    }
}

void CheckScan(RunContext& context, std::size_t scan) {
    const runheader& header = context.session->Run().Stream()->GetRunHeader().RunHeader();
    // A negative scan number in the header counts as 0, since converting it to size_t would make
    // it huge. In a run with scans 1 to 500, both 0 and 501 give 404.
    if (scan < (std::size_t)std::max(header.nFirstScan, 0) ||
        scan > (std::size_t)std::max(header.nLastScan, 0))
        throw ApiError(404, "the run holds no scan " + std::to_string(scan) + " (its scans are " +
                                std::to_string(header.nFirstScan) + " to " +
                                std::to_string(header.nLastScan) + ")");
}

// The scans of the spectra shown last are kept for this many items.
constexpr std::size_t kKeptItemScans = 16;

// Keeps the newest entry at the front. An earlier entry of the same label is dropped first, so a
// label occurs at most once and items that share a label share the entry, the last one shown
// deciding it. A 17th label pushes out the one remembered longest ago.
void RememberItemScans(RunContext& context, const std::string& label, std::vector<int> scans) {
    auto& kept = context.itemScans;
    kept.remove_if([&](const auto& entry) { return entry.first == label; });
    kept.emplace_front(label, std::move(scans));
    if (kept.size() > kKeptItemScans)
        kept.pop_back();
}

// Built at the first chromatogram request and kept in the context for the later ones.
RunChromatograms& Chromatograms(RunContext& context) {
    if (!context.chromatograms)
        context.chromatograms = std::make_unique<RunChromatograms>(context.session->Run());
    return *context.chromatograms;
}

// format=binary asks for the number columns as float64 arrays (formats/BinaryArrays.h).
bool WantsBinary(const httplib::Request& request) {
    const std::string format = TextParam(request, "format");
    // Any other word is refused, so that a misspelt format does not quietly come back as JSON.
    if (!format.empty() && format != "json" && format != "binary")
        throw ApiError(400, "parameter 'format' must be json or binary, not '" + format + "'");
    return format == "binary";
}

// Takes the report by value because the binary branch moves the peaks out of it. Callers that need
// the member scans, the filter or the peak count must read them before handing the report over.
Reply SpectrumReply(SpectrumReport report, bool binary) {
    if (!binary)
        return JsonReply(SpectrumDocument(report));
    // The peaks go as columns, not through the document.
    const std::vector<ReportPeak> peaks = std::move(report.peaks);
    // A moved-from vector has no guaranteed content, so it is emptied before SpectrumDocument
    // reads the report. The empty "peaks" entry is then erased, leaving the columns as the one
    // place for the peaks.
    report.peaks.clear();
    nlohmann::ordered_json document = SpectrumDocument(report);
    document.erase("peaks");
    // The pairs are read in place, two doubles apart.
    static_assert(sizeof(ReportPeak) == 2 * sizeof(double) &&
                  offsetof(ReportPeak, intensity) == sizeof(double));
    // Three peaks are six doubles in a row: m/z at 0, 2 and 4, intensity at 1, 3 and 5. The
    // columns point into peaks, which must therefore live until BinaryDocument has returned.
    // Without peaks both pointers are null, and no offset is added to a null pointer.
    const double* first = peaks.empty() ? nullptr : reinterpret_cast<const double*>(peaks.data());
    const std::vector<ColumnView> columns = {
        {"mz", first, peaks.size(), 2},
        {"intensity", first == nullptr ? nullptr : first + 1, peaks.size(), 2}};
    return {BinaryDocument(std::move(document), columns), kBinaryArraysType, {}};
}

} // namespace

Reply RunInfo(RunContext& context) {
    return JsonReply(InfoDocument(SummarizeRun(context.session->Run())));
}

Reply RunWarningList(RunContext& context) {
    std::vector<RunWarning> warnings = context.session->Run().file->GetRunWarnings();
    // A stable sort keeps the warnings of one scan in the order in which the file reported them.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const RunWarning& a, const RunWarning& b) { return a.scanNumber < b.scanNumber; });
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RunWarning& w : warnings)
        list.push_back({{"scan", w.scanNumber}, {"id", w.nativeId}, {"message", w.message}});
    return JsonReply(list);
}

// Parameters are read before ShowAnalysis, so a malformed one is refused before a costly discovery
// or fill. The path is resolved only afterwards, because its positions belong to the tree in the
// requested arrangement.
Reply RunTree(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    std::string path = TextParam(request, "path");
    // An offset past the last child is no error: the listing is empty, and "total" still tells how
    // many children there are.
    std::size_t offset = CountParam(request, "offset", 0, 100000000);
    std::size_t limit = CountParam(request, "limit", kDefaultItems, kMaxItems);
    bool all = FlagParam(request, "all", false);
    const CTreeCtrl& tree = ShowAnalysis(context, options);
    HTREEITEM parent = path.empty() ? nullptr : ItemAtPath(tree, path);
    nlohmann::ordered_json json = TreeItems(tree, parent, ViewOf(options), offset, all, limit);
    json["path"] = path;
    // Taken from the engine, so the reply has a value even when the request named no tolerance.
    json["tolerance"] = context.session->Engine().MassTolerance();
    // The first push_back turns the null entry into an array, so "warnings" is present only when
    // there is at least one.
    for (const std::string& warning : context.session->Warnings())
        json["warnings"].push_back(warning);
    return JsonReply(json);
}

Reply RunFilters(RunContext& context, const httplib::Request& request) {
    // The returned tree is not needed; the call is made for its effect on the session, which is
    // then handed to FiltersDocument.
    ShowAnalysis(context, AnalysisParams(request));
    return JsonReply(FiltersDocument(*context.session));
}

// Tries path=, then item=, filter= and scan=, and the first that applies decides. Spectra of items
// leave their member scans for RunItemScans, while a scan leaves its summary for RunScanHeader.
// normalize goes to the items' spectra and not to that of a scan.
Reply RunSpectrum(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    const bool normalize = FlagParam(request, "normalize", false);
    const bool binary = WantsBinary(request);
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
            // With item= at hand, a path that is malformed or leads nowhere is no error, as the
            // label can still name the spectrum. Without item= the same path fails below.
            path.clear();
        }
    }
    if (!path.empty()) {
        HTREEITEM item = ItemAtPath(shown, path); // 400 for a malformed path, 404 for one that leads nowhere
        // An item of the view by mass opens as itself: several groups may share an average label.
        if (ViewOf(options) == TreeView::ByMass) {
            const std::string label = shown.GetItemText(item).ToUtf8();
            SpectrumReport report = context.session->SpectrumOfPath(TreeView::ByMass, path, normalize);
            // The label alone may fit several groups, so the scans of the very group opened by
            // path are kept. RunItemScans then answers with these instead of looking the label up
            // again.
            RememberItemScans(context, label, report.members.scans);
            return SpectrumReply(std::move(report), binary);
        }
        // In the view by experiment the scan items give spectra, by their labels; the precursors none.
        const std::string label = shown.GetItemText(item).ToUtf8();
        if (ItemKind(label, TreeView::ByExperiment) == "experiment precursor")
            throw ApiError(422, Quoted(label) +
                                    " is a precursor item of an experiment and gives no spectrum of "
                                    "its own (its scan items do)");
    }
    // A path that is still set here belongs to the view by experiment, since the view by mass has
    // returned above; its item goes by label from now on.
    std::string label = !path.empty()    ? shown.GetItemText(ItemAtPath(shown, path)).ToUtf8()
                        : !named.empty() ? named
                                         : TextParam(request, "filter");
    if (!label.empty()) {
        // Checked first, so that an unknown label ends in 404 and is told apart from a known item
        // whose spectrum cannot be rebuilt.
        CheckLabel(context, label);
        SpectrumReport report = context.session->SpectrumOfLabel(label, normalize);
        RememberItemScans(context, label, report.members.scans);
        return SpectrumReply(std::move(report), binary);
    }
    if (request.has_param("scan")) {
        // The bound is the largest 32-bit int, so the casts below lose nothing. An empty "scan="
        // reads as 0, which CheckScan refuses in a run whose scans start at 1.
        std::size_t scan = CountParam(request, "scan", 0, 0x7fffffff);
        CheckScan(context, scan);
        SpectrumReport report = context.session->SpectrumOfScan((int)scan);
        // Filled before the report is moved into the reply, after which its filter and peaks could
        // no longer be relied on.
        context.lastScanRead = {(int)scan, report.filter, report.peaks.size(), report.profile};
        return SpectrumReply(std::move(report), binary);
    }
    throw ApiError(400, "name the spectrum with path=, item=, filter= or scan=");
}

// Tic and base peak traces come straight from the scan headers, and only xic extracts one of its
// own. An absent or empty kind means tic.
Reply RunChromatogram(RunContext& context, const httplib::Request& request) {
    const std::string kindText = TextParam(request, "kind");
    ChromatogramKind kind = ChromatogramKind::Tic;
    if (kindText == "bpc")
        kind = ChromatogramKind::Bpc;
    else if (kindText == "xic")
        kind = ChromatogramKind::Xic;
    else if (!kindText.empty() && kindText != "tic")
        throw ApiError(400, "parameter 'kind' must be tic, bpc or xic, not '" + kindText + "'");
    const bool binary = WantsBinary(request);
    RunChromatograms& chromatograms = Chromatograms(context);
    // Stays null for tic and bpc, so below it also tells whether there is an extracted trace.
    const ExtractedTrace* extracted = nullptr;
    if (kind == ChromatogramKind::Xic) {
        if (!request.has_param("mz"))
            throw ApiError(400, "an extracted-ion chromatogram needs mz= (and tolerance=, m/z)");
        const double mz = NumberParam(request, "mz", 0.0, 0.0, 1e6);
        // This request reads no analysis options, so the fallback is the tolerance the engine
        // holds at the moment, from whichever analysis was shown last.
        const double tolerance = NumberParam(request, "tolerance", context.session->Engine().MassTolerance(),
                                             kMinTolerance, kMaxTolerance);
        // Only the address is kept, and it is used after the Headers call below, so the extracted
        // trace must stay in place across that call.
        extracted = &chromatograms.Extracted(mz, tolerance);
    }
    const Trace& trace = chromatograms.Headers();
    if (!binary)
        return JsonReply(ChromatogramDocument(context.session->Path(), kind, trace, extracted));
    // The columns are float64, and a double holds each 32-bit scan number exactly. The copy is a
    // named variable because the column refers to it until the document is built.
    const std::vector<double> scans(trace.scans.begin(), trace.scans.end());
    // Columns are paired by position: entry 5 of the intensity belongs to entry 5 of the scans and
    // times. An extracted trace must therefore have one value for each scan of the header trace.
    const std::vector<double>& intensity = extracted                       ? extracted->intensity
                                           : kind == ChromatogramKind::Bpc ? trace.basePeak
                                                                           : trace.tic;
    std::vector<ColumnView> columns = {Column("scan", scans), Column("time", trace.times),
                                       Column("intensity", intensity)};
    if (kind == ChromatogramKind::Bpc)
        columns.push_back(Column("base_peak_mz", trace.basePeakMz));
    return {
        BinaryDocument(ChromatogramDocument(context.session->Path(), kind, trace, extracted, false), columns),
        kBinaryArraysType,
        {}};
}

// Lists the scans that make up an item, each with its time and MS level. It usually follows
// RunSpectrum for the same item and then finds the scans already kept.
Reply RunItemScans(RunContext& context, const httplib::Request& request) {
    DiscoveryOptions options = AnalysisParams(request);
    ShowAnalysis(context, options);
    const std::string label = RequestedLabel(context, request, options);
    if (label.empty())
        throw ApiError(400, "name the item with path=, item= or filter=");
    auto kept = std::find_if(context.itemScans.begin(), context.itemScans.end(),
                             [&](const auto& entry) { return entry.first == label; });
    // On a miss the spectrum is rebuilt just for its list of member scans.
    if (kept == context.itemScans.end()) {
        CheckLabel(context, label);
        RememberItemScans(context, label, context.session->SpectrumOfLabel(label).members.scans);
        // RememberItemScans has put the new entry at the front and trims only at the back, so
        // begin() is that entry.
        kept = context.itemScans.begin();
    }
    const CVirtualMS& stream = *context.session->Run().Stream();
    nlohmann::ordered_json scans = nlohmann::ordered_json::array();
    for (int scan : kept->second) {
        const ScanIndexEntry entry = stream.GetScanIndex(scan);
        scans.push_back({{"scan", scan},
                         {"time", entry.dStartTime},
                         {"ms_level", (int)stream.GetScanEvent(entry).MSOrder()}});
    }
    nlohmann::ordered_json json;
    json["item"] = label;
    json["scans"] = std::move(scans);
    return JsonReply(json);
}

Reply RunScanHeader(RunContext& context, const httplib::Request& request) {
    if (!request.has_param("scan"))
        throw ApiError(400, "name the scan with scan=N");
    std::size_t scan = CountParam(request, "scan", 0, 0x7fffffff);
    CheckScan(context, scan);
    try {
        // The summary is passed on only when it belongs to the scan asked for. After RunSpectrum
        // has shown scan 7, a header request for 7 gets it, while one for 8 gets null.
        const RunContext::ScanRead& last = context.lastScanRead;
        const ScanPeaksSummary read{last.filter, last.peaks, last.profile};
        return JsonReply(
            ScanHeaderDocument(context.session->Run(), (int)scan, last.scan == (int)scan ? &read : nullptr));
    } catch (const HostError& e) {
        throw ApiError(404, e.what());
    }
}

// Starts from the defaults of HitsParams and replaces what the request names, each default serving
// as the fallback of its own reader. It depends on the request alone, so it can run before any run
// or library is touched.
HitsParams ReadHitsParams(const httplib::Request& request) {
    HitsParams params;
    const std::string scoreName = TextParam(request, "score");
    if (!scoreName.empty()) {
        const std::optional<search::ScoreKind> score = search::ParseScoreName(scoreName);
        if (!score)
            throw ApiError(400, "parameter 'score' must be entropy, unweighted-entropy, cosine or "
                                "modified-cosine, not " +
                                    Quoted(scoreName));
        params.library.score.kind = *score;
    }
    search::ScoreOptions& score = params.library.score;
    score.tolerance = NumberParam(request, "fragment-tolerance", score.tolerance, 1e-6, 10.0);
    score.mzPower = NumberParam(request, "mz-power", score.mzPower, 0.0, 10.0);
    score.intensityPower = NumberParam(request, "intensity-power", score.intensityPower, 0.0, 10.0);
    search::PreprocessOptions& preprocess = params.library.preprocess;
    preprocess.precursorWindow =
        NumberParam(request, "precursor-window", preprocess.precursorWindow, 0.0, 1000.0);
    // The bound keeps the value well inside int, so the cast loses nothing; the counts below are
    // bounded likewise.
    preprocess.topPeaks = (int)CountParam(request, "top-peaks", (std::size_t)preprocess.topPeaks, 1000000);
    preprocess.minRelativeIntensity =
        NumberParam(request, "min-intensity", preprocess.minRelativeIntensity, 0.0, 1.0);
    if (const std::string tolerance = TextParam(request, "precursor-tolerance"); !tolerance.empty()) {
        try {
            // The parser's own message is dropped for one that names the parameter and shows the
            // accepted forms.
            params.hits.precursor = ParsePrecursorTolerance(tolerance);
        } catch (const UsageError&) {
            throw ApiError(400,
                           "parameter 'precursor-tolerance' must be m/z (0.02), ppm (10ppm) or any, not " +
                               Quoted(tolerance));
        }
    }
    params.hits.top = (int)CountParam(request, "top", (std::size_t)params.hits.top, 100000);
    params.hits.minScore = NumberParam(request, "min-score", params.hits.minScore, 0.0, 1.0);
    params.hits.minMatches =
        (int)CountParam(request, "min-matches", (std::size_t)params.hits.minMatches, 100000);
    // CountParam admits 0, which neither count may be, so it is refused here. When both are 0 the
    // message names top.
    if (params.hits.top < 1 || params.hits.minMatches < 1)
        throw ApiError(400, std::string("parameter '") + (params.hits.top < 1 ? "top" : "min-matches") +
                                "' must be a whole number from 1 to 100000");
    return params;
}

Reply RunHits(RunContext& context, const httplib::Request& request, const search::SpectralLibrary& library,
              const HitsParams& params) {
    DiscoveryOptions options = AnalysisParams(request);
    ShowAnalysis(context, options);
    RunSearchRequest search;
    search.hits = params.hits;
    search.threads = 1; // one query: the run's thread is enough
    std::string label = TextParam(request, "item");
    // As for the spectrum: the path decides while the label there is the one named (a bookmark of a
    // tree since changed names it by label alone).
    try {
        // Without path=, RequestedLabel gives back item= or else filter=, so this step serves
        // those requests too. When the label at the path differs from item=, the label from item=
        // stays.
        if (const std::string atPath = RequestedLabel(context, request, options);
            label.empty() || CollapseBlanks(label) == atPath)
            label = atPath;
    } catch (const ApiError&) {
        // With no label to fall back on, the path's error is the answer; otherwise the path is
        // dropped and item= decides.
        if (label.empty())
            throw;
    }
    int scanOfItem = 0;
    // sscanf returns 1 as soon as the number is read, whether or not " at " follows, so the kind
    // of the item is tested first. "7 at 13.19 mins" gives 7.
    if (!label.empty() && ItemKind(label, ViewOf(options)) == "scan" &&
        std::sscanf(label.c_str(), "%d at ", &scanOfItem) == 1) {
        // A scan item ("7 at 13.19 mins") is its scan's spectrum.
        CheckLabel(context, label);
        search.scan = scanOfItem;
    } else if (!label.empty()) {
        CheckLabel(context, label);
        search.item = label;
    } else if (request.has_param("scan")) {
        const std::size_t scan = CountParam(request, "scan", 0, 0x7fffffff);
        CheckScan(context, scan);
        search.scan = (int)scan;
    } else {
        throw ApiError(400, "name the spectrum with path=, item= or scan=");
    }
    const std::vector<HitRow> rows = SearchRun(*context.session, library, search);
    const SearchSummary summary{search::ScoreName(params.library.score.kind), params.library.score.tolerance,
                                PrecursorToleranceText(params.hits.precursor)};
    return {FormatHits(rows, library, summary, "json"), kJsonType, {}};
}

// Rebuilds an item's spectrum and returns it as a download in the given format. temp is the path
// of a file that only the mzML branch writes, and that branch also removes it.
Reply RunExport(RunContext& context, const httplib::Request& request, const FormatEntry& format,
                const std::string& temp, const std::string& runName) {
    DiscoveryOptions options = AnalysisParams(request);
    ShowAnalysis(context, options);
    std::string label = RequestedLabel(context, request, options);
    if (label.empty())
        throw ApiError(400, "name the composite to export with path=, item= or filter=");
    CheckLabel(context, label);
    RunSession& session = *context.session;
    // The label was checked against this arrangement of the session's tree, so the rebuild starts
    // from the same one.
    session.ShowTree(TreeView::ByMass, true);
    // Set on or off at each export, and before the rebuild, so that a state left by an earlier
    // request does not carry over.
    session.Engine().SetNormalizeState(FlagParam(request, "normalize", false));
    RebuiltSpectrum spectrum = RebuildItem(session.Session(), session.Run(), label);
    try {
        // The item exists but its kind cannot be exported, hence 422 and not 404.
        CheckExportable(spectrum, label);
    } catch (const HostError& e) {
        throw ApiError(422, e.what());
    }
    const std::string fileName =
        DownloadName(runName, KindSuffix(spectrum.kind) + std::string(format.fileExtension));
    // A library record is made in memory and returned from here, so temp is never touched.
    if (format.kind == FormatKind::Library)
        return {LibraryBlock(LibraryFormatOf(format.format),
                             LibraryRecord(session.Session(), session.Run(), spectrum, label)),
                std::string(format.mediaType), fileName};
    // An empty string means success. After a failure a partly written file may remain, so it is
    // removed before the 500, and an error in doing so does not hide the real reason.
    if (std::string why = WriteCompositeMzml(session.Session(), session.Run(), spectrum, temp);
        !why.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw ApiError(500, why);
    }
    return {ReadAndRemove(temp), std::string(format.mediaType), fileName};
}

Reply RunPrint(RunContext& context, const httplib::Request& request, const std::string& temp,
               const std::string& runName) {
    DiscoveryOptions options = AnalysisParams(request);
    // Brings the session's experiments up to date first; the engine's own tree is then arranged
    // from them.
    ShowAnalysis(context, options);
    // The engine prints its own tree: in the arrangement the page shows.
    context.session->ShowTree(ViewOf(options), options.includeScans);
    {
        // The inner block ends the printer before the file is looked for, so whatever its
        // destructor does is done by then.
        PrintToPdf printer(temp);
        context.session->Engine().PrintTree(&context.session->Session().MainWindow(),
                                            CString(runName.c_str()));
    }
    std::error_code ec;
    // Success is judged by the file itself. The error_code form returns false for a missing file
    // instead of throwing, so that case becomes the 500 here.
    if (!std::filesystem::is_regular_file(temp, ec))
        throw ApiError(500, "printing the tree failed");
    return {ReadAndRemove(temp), std::string(EntryOf(Format::Pdf).mediaType),
            DownloadName(runName, "-tree.pdf")};
}

} // namespace msnav::view
