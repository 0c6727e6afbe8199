// msnav::Run: the run session every host shares, behind a lock, with its answers turned into plain
// values. The engine keeps the main window of the calling thread's thread object; a Run lends each
// calling thread one pointing at its own window (session/EngineThread.h), so that runs opened one
// after another on a thread, or used and closed on other threads, never see each other's windows.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "formats/Documents.h"
#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "formats/ReportFormats.h"
#include "formats/SpectrumExport.h"
#include "session/EngineThread.h"
#include "session/ErrorReport.h"
#include "session/OutputFile.h"
#include "session/RunSession.h"
#include "session/RunSummary.h"

// After the session's and the formats' headers: formats/ takes the session's names in with a
// using-directive, under which the API's TreeView and Range would make theirs ambiguous.
#include "msnav/run.h"

namespace msnav {
namespace {

using session::Quoted;

// Every failure leaves a call as an Error of the hosts' error model: the class library's exceptions
// and the standard library's are described as every host describes them, so that a caller needs one
// catch clause.
template <class Work> auto Guarded(Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const session::HostError&) {
        throw;
    } catch (...) {
        const session::ErrorReport report = session::DescribeError(std::current_exception());
        throw Error(report.message, report.kind, report.position);
    }
}

std::string NumberText(double value) {
    return formats::ShortestNumber(value);
}

// Options a host's argument parser would have refused, refused here with the field they are in.
void CheckOptions(const RunOptions& options) {
    if (options.tolerance && !(std::isfinite(*options.tolerance) && *options.tolerance > 0.0))
        throw UsageError("tolerance: must be a positive number of m/z, got " +
                         NumberText(*options.tolerance));
    if (options.time) {
        const Window& w = *options.time;
        if (!(std::isfinite(w.low) && std::isfinite(w.high) && w.low >= 0.0 && w.high >= 0.0) ||
            (w.high != 0.0 && w.low > w.high))
            throw UsageError("time: must be START <= END in minutes (0 for the run's start or end), got " +
                             NumberText(w.low) + ":" + NumberText(w.high));
    }
    if (options.mass) {
        const Window& w = *options.mass;
        if (!(std::isfinite(w.low) && std::isfinite(w.high) && w.low > 0.0 && w.low <= w.high))
            throw UsageError("mass: must be 0 < LOW <= HIGH in m/z, got " + NumberText(w.low) + ":" +
                             NumberText(w.high));
    }
    if (options.readerThreads &&
        (*options.readerThreads < 1 || *options.readerThreads > kRawfileMaxReaderThreads))
        throw UsageError("readerThreads: must be from 1 to " + std::to_string(kRawfileMaxReaderThreads) +
                         ", got " + std::to_string(*options.readerThreads));
    if (options.memoryBudget && *options.memoryBudget == 0)
        throw UsageError("memoryBudget: must be at least one byte");
}

std::optional<Range> RangeOf(const std::optional<session::Range>& range) {
    if (!range)
        return std::nullopt;
    return Range{range->low, range->high};
}

Spectrum SpectrumOf(session::SpectrumReport report) {
    Spectrum s;
    s.run = std::move(report.run);
    s.kind = std::move(report.kind);
    s.label = std::move(report.item);
    s.filter = std::move(report.filter);
    s.msLevel = report.facts.msLevel;
    for (const session::StageFacts& stage : report.facts.precursors)
        s.precursors.push_back({stage.mz, stage.charge, stage.activation, stage.energy});
    s.polarity = std::move(report.facts.polarity);
    s.scans = std::move(report.facts.memberScans);
    s.nativeIds = std::move(report.facts.nativeIds);
    s.firstTime = report.members.firstTime;
    s.lastTime = report.members.lastTime;
    s.profile = report.profile;
    s.mz.reserve(report.peaks.size());
    s.intensity.reserve(report.peaks.size());
    for (const session::ReportPeak& peak : report.peaks) {
        s.mz.push_back(peak.mz);
        s.intensity.push_back(peak.intensity);
    }
    for (const session::ReportLabel& label : report.labels)
        s.labels.push_back({label.mass, label.intensity, label.text});
    return s;
}

// The items from first on and everything under them, in pre-order, the parent's place being prefix
// (empty at the top): each level's positions from 0, as the tree document gives them.
void AppendItems(const CTreeCtrl& tree, HTREEITEM first, session::TreeView view, const std::string& prefix,
                 int depth, std::vector<TreeItem>& items) {
    std::size_t index = 0;
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item), ++index) {
        const nlohmann::ordered_json json = formats::TreeItemDocument(tree, item, view);
        TreeItem entry;
        entry.path = prefix.empty() ? std::to_string(index) : prefix + "." + std::to_string(index);
        entry.label = json["label"].get<std::string>();
        entry.kind = json["kind"].get<std::string>();
        entry.depth = depth;
        if (json.contains("scan"))
            entry.scan = json["scan"].get<int>();
        const std::string place = entry.path;
        items.push_back(std::move(entry));
        AppendItems(tree, tree.GetChildItem(item), view, place, depth + 1, items);
    }
}

session::TreeView ViewOf(TreeView view) {
    return view == TreeView::ByExperiment ? session::TreeView::ByExperiment : session::TreeView::ByMass;
}

// The format to write: the one asked for, or the output's extension's; refused before the run is
// read when it is neither.
formats::Format CheckedOutput(const std::string& output, ExportFormat format, const std::string& run) {
    if (output.empty())
        throw UsageError("output: give the file to write", "output");
    formats::Format chosen = formats::Format::Mzml;
    switch (format) {
    case ExportFormat::Mzml:
        break;
    case ExportFormat::Mgf:
        chosen = formats::Format::Mgf;
        break;
    case ExportFormat::Msp:
        chosen = formats::Format::Msp;
        break;
    case ExportFormat::FromPath:
        const formats::FormatEntry* entry = formats::FormatOfPath(formats::FormatUse::Export, output);
        if (entry == nullptr)
            throw UsageError("output: " + Quoted(output) + " names no format that is written here: name it " +
                                 formats::FileExtensionList(formats::FormatUse::Export) +
                                 ", or give the format",
                             "output");
        chosen = entry->format;
        break;
    }
    formats::RefuseWritingOntoInputs(output, {run});
    session::CheckWritableDestination(output);
    return chosen;
}

} // namespace

// Hidden, though nested in an exported class: nothing outside calls it.
struct __attribute__((visibility("hidden"))) Run::Impl {
    std::mutex lock;
    RunOptions options;
    std::unique_ptr<session::RunSession> session;

    Impl(const std::string& path, const RunOptions& runOptions) : options(runOptions) {
        if (path.empty())
            throw UsageError("the run's path is empty");
        // A library draws no progress lines on its caller's terminal.
        session::OpenRun run = session::OpenRunFile(path, options, [](long, long) {});
        // The session's application object must never become the thread's current one.
        session::ThreadScope scope(nullptr);
        session = std::make_unique<session::RunSession>(std::move(run));
        CheckStrict();
    }

    ~Impl() {
        session::ThreadScope scope(&session->Session().MainWindow());
        session.reset();
    }

    // Work on the session with the lock held and the run's window lent to this thread; a strict run
    // with damaged scans fails once the work has read them.
    template <class Work> auto Locked(Work work) -> decltype(work(*session)) {
        return Guarded([&]() -> decltype(work(*session)) {
            std::lock_guard<std::mutex> hold(lock);
            session::ThreadScope scope(&session->Session().MainWindow());
            if constexpr (std::is_void_v<decltype(work(*session))>) {
                work(*session);
                CheckStrict();
            } else {
                auto result = work(*session);
                CheckStrict();
                return result;
            }
        });
    }

    void CheckStrict() const {
        if (options.strict && !session->Run().file->GetRunWarnings().empty())
            throw Error("run " + Quoted(session->Path()) + " has damaged or incomplete scans (strict)");
    }
};

Run::Run(const std::string& path, const RunOptions& options) {
    m_impl = Guarded([&] {
        CheckOptions(options);
        return std::make_unique<Impl>(path, options);
    });
}

Run::~Run() = default;
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;

Run::Impl& Run::Self() const {
    if (!m_impl)
        throw UsageError("this run was moved to another msnav::Run: use that one");
    return *m_impl;
}

const std::string& Run::Path() const {
    return Self().session->Path();
}

const RunOptions& Run::Options() const {
    return Self().options;
}

RunInfo Run::Info() {
    return Self().Locked([](session::RunSession& session) {
        const session::RunSummary s = session::SummarizeRun(session.Run());
        RunInfo info;
        info.path = s.path;
        info.size = s.size;
        info.reader = s.reader;
        info.scans = s.scans;
        info.firstScan = s.firstScan;
        info.lastScan = s.lastScan;
        info.scansByOrder.assign(s.scansByOrder.begin(), s.scansByOrder.end());
        info.time = RangeOf(s.time);
        info.mass = RangeOf(s.mass);
        info.msnTime = RangeOf(s.msnTime);
        info.precursor = RangeOf(s.precursor);
        info.massResolution = s.massResolution;
        info.defaultTolerance = s.defaultTolerance;
        info.resolutionBasis = session::ResolutionBasisText(s.resolutionBasis);
        info.instrument = s.instrument;
        info.acquisitionDate = s.acquisitionDate;
        info.software = s.software;
        return info;
    });
}

std::vector<TreeItem> Run::Tree(TreeView view, bool scanItems) {
    return Self().Locked([&](session::RunSession& session) {
        const session::TreeView shown = ViewOf(view);
        const CTreeCtrl& tree = session.ShowTree(shown, scanItems);
        std::vector<TreeItem> items;
        AppendItems(tree, tree.GetRootItem(), shown, "", 0, items);
        return items;
    });
}

std::vector<std::string> Run::Filters() {
    return Self().Locked([](session::RunSession& session) { return session.Filters(); });
}

Spectrum Run::SpectrumOfLabel(const std::string& label, bool normalize) {
    return Self().Locked(
        [&](session::RunSession& session) { return SpectrumOf(session.SpectrumOfLabel(label, normalize)); });
}

Spectrum Run::SpectrumAt(const std::string& path, TreeView view, bool normalize) {
    return Self().Locked([&](session::RunSession& session) {
        return SpectrumOf(session.SpectrumOfPath(ViewOf(view), path, normalize));
    });
}

Spectrum Run::SpectrumOfScan(int scan) {
    return Self().Locked(
        [&](session::RunSession& session) { return SpectrumOf(session.SpectrumOfScan(scan)); });
}

void Run::Export(const std::string& label, const std::string& output, ExportFormat format) {
    Guarded([&] {
        const formats::Format chosen = CheckedOutput(output, format, Path());
        Self().Locked([&](session::RunSession& session) {
            // Nothing is written for a strict run whose scans were damaged.
            formats::ExportSpectrum(session.Run(), session.Options(), label, output, chosen,
                                    [&] { Self().CheckStrict(); });
        });
    });
}

std::size_t Run::ExportAll(const std::string& output, ExportFormat format, const std::string& kinds) {
    return Guarded([&] {
        const formats::SpectrumKinds chosenKinds =
            kinds.empty() ? formats::SpectrumKinds() : formats::SpectrumKinds::Parse(kinds, "kinds");
        const formats::Format chosen = CheckedOutput(output, format, Path());
        return Self().Locked([&](session::RunSession& session) {
            return formats::ExportRunSpectra(session.Run(), session.Options(), output, chosen, chosenKinds,
                                             [&] { Self().CheckStrict(); });
        });
    });
}

std::vector<std::string> Run::Warnings() {
    return Guarded([&] {
        std::lock_guard<std::mutex> hold(Self().lock);
        const session::RunSession& session = *Self().session;
        std::vector<std::string> lines = session.Warnings();
        std::vector<RunWarning> warnings = session.Run().file->GetRunWarnings();
        std::stable_sort(warnings.begin(), warnings.end(), [](const RunWarning& a, const RunWarning& b) {
            return a.scanNumber < b.scanNumber;
        });
        for (const RunWarning& warning : warnings)
            lines.push_back(session::RunWarningText(session.Path(), warning));
        if (std::size_t more = session.Run().file->GetDroppedRunWarnings())
            lines.push_back("run " + Quoted(session.Path()) + ": " + std::to_string(more) +
                            " more warnings not shown");
        return lines;
    });
}

} // namespace msnav
