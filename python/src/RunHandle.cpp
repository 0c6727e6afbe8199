/*
 * Opens a run into a session and answers document, spectrum, search, bulk-read and export calls on
 * it. Calls that read through the engine start with LockForEngine, which takes m_lock and drops
 * any named read-ahead, and then ask Session(), which throws once the run is closed. ReadScans
 * takes m_lock directly instead, because its named list has to survive from one part to the next.
 * Spectra leave as separate m/z and intensity columns, which ToColumns or ScanRead::LayOut fills.
 * Close destroys the session under m_lock and calls the watchers after letting that lock go.
 */
#include "python/src/RunHandle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "formats/Documents.h"
#include "formats/FormatTable.h"
#include "formats/LibraryExport.h"
#include "formats/OutputTargets.h"
#include "formats/SpectrumExport.h"
#include "python/src/EngineThread.h"
#include "session/OutputFile.h"

namespace msnav::python {
namespace {

std::unique_ptr<session::RunSession> OpenSession(const std::string& path, const RunOptions& options) {
    if (path.empty())
        throw session::UsageError("the run's path is empty");
    // Options of the run's own: runs opened side by side with different ones do not see each other's.
    session::OpenRun run = session::OpenRunFile(path, options);
    // The session's application object must never become the thread's current one: the scope's thread
    // object is current while it is made (see EngineThread.h).
    ThreadScope scope(nullptr);
    return std::make_unique<session::RunSession>(std::move(run));
}

// The format named by format= (as the command line's --format: any case) or else by the output's
// extension; anything else is refused before the run is read. The command line's "-" (standard output)
// is no file name here.
formats::Format CheckedOutput(const std::string& output, const std::string& run,
                              const std::optional<std::string>& formatName) {
    if (output.empty() || output == "-")
        throw session::UsageError("path: give the file to write, got " + session::Quoted(output), "path");
    // A given format name decides alone: if it is unknown, the output's extension is not tried
    // instead.
    const formats::FormatEntry* format = formatName
                                             ? formats::FindFormat(formats::FormatUse::Export, *formatName)
                                             : formats::FormatOfPath(formats::FormatUse::Export, output);
    if (format == nullptr && formatName)
        throw session::UsageError("format: expected " + formats::FormatNameList(formats::FormatUse::Export) +
                                      ", got " + session::Quoted(*formatName),
                                  "format");
    // Only a missing format name gets here, so this error is about the path and its extension.
    if (format == nullptr)
        throw session::UsageError("path: " + session::Quoted(output) +
                                      " names no format that is written here: name it " +
                                      formats::FileExtensionList(formats::FormatUse::Export),
                                  "path");
    // Both checks come before the caller takes the run's lock, so a refused output neither waits
    // for another call nor drops its read-ahead.
    formats::RefuseWritingOntoInputs(output, {run});
    session::CheckWritableDestination(output);
    return format->format;
}

// Takes the report by value so that it can be emptied and moved. The peaks are released once they
// are copied, which leaves the returned report with everything but them and spares holding them
// twice.
SpectrumColumns ToColumns(session::SpectrumReport report) {
    SpectrumColumns columns;
    columns.mz.reserve(report.peaks.size());
    columns.intensity.reserve(report.peaks.size());
    for (const session::ReportPeak& peak : report.peaks) {
        columns.mz.push_back(peak.mz);
        columns.intensity.push_back(peak.intensity);
    }
    report.peaks.clear();
    report.peaks.shrink_to_fit();
    columns.report = std::move(report);
    return columns;
}

} // namespace

// Does nothing without a scan, so a read that failed before it got one, or a second call, leaves
// the columns as they are.
void ScanRead::LayOut() {
    if (!scan)
        return;
    // A negative peak count becomes 0 here; cast straight to size_t it would ask for an enormous
    // column.
    const std::size_t count = (std::size_t)std::max(scan->GetNumPeaks(), 0);
    columns.mz.resize(count);
    columns.intensity.resize(count);
    const DataPeak* peaks = scan->GetPeaks();
    for (std::size_t i = 0; i < count; ++i) {
        columns.mz[i] = peaks[i].dMass;
        columns.intensity[i] = peaks[i].dIntensity;
    }
    // Last, because peaks points into the scan.
    scan.reset();
}

// Works on a copy of the report, so the caller's columns stay usable. Both columns must have the
// same length, as the loop counts by mz and reads intensity at the same index.
nlohmann::ordered_json SpectrumDocumentOf(const SpectrumColumns& spectrum) {
    session::SpectrumReport report = spectrum.report;
    report.peaks.reserve(spectrum.mz.size());
    for (std::size_t i = 0; i < spectrum.mz.size(); ++i)
        report.peaks.push_back({spectrum.mz[i], spectrum.intensity[i]});
    return formats::SpectrumDocument(report);
}

RunHandle::RunHandle(const std::string& path, RunOptions options)
    : m_path(path), m_options(std::move(options)) {
    // Checked before the file is opened; an option left unset passes.
    if (m_options.readerThreads &&
        (*m_options.readerThreads < 1 || *m_options.readerThreads > kMaxRunThreads))
        throw session::UsageError("threads: must be from 1 to " + std::to_string(kMaxRunThreads) + ", got " +
                                  std::to_string(*m_options.readerThreads));
    try {
        m_session = OpenSession(path, m_options);
    } catch (const session::HostError& e) {
        // Whether the run is missing is asked only after opening has failed. The error_code
        // overload keeps the check from throwing a filesystem error in place of the one caught,
        // and the plain throw below passes that one on with its own type.
        std::error_code ec;
        if (!path.empty() && !std::filesystem::exists(path, ec))
            throw RunNotFound(e.what());
        throw;
    }
    // A copy, so that Warnings() can return it without the lock and still after Close.
    m_warnings = m_session->Warnings();
}

RunHandle::~RunHandle() {
    Close();
}

std::vector<std::string> RunHandle::NewRunWarnings() {
    std::lock_guard<std::mutex> hold(m_lock);
    return TakeRunWarnings();
}

// m_runWarningsTaken is the position of the first warning not yet handed out: after three were
// taken, the next call asks from 3. The loop evaluates its range once, so counting up inside it
// does not shift the list being walked.
std::vector<std::string> RunHandle::TakeRunWarnings() {
    std::vector<std::string> lines;
    if (!m_session)
        return lines;
    // Only the new ones: the list holds up to ten thousand, and this runs at every scan read.
    for (const RunWarning& warning : m_session->Run().file->GetRunWarningsFrom(m_runWarningsTaken)) {
        lines.push_back(session::RunWarningText(m_path, warning));
        ++m_runWarningsTaken;
    }
    return lines;
}

void RunHandle::Close() {
    {
        // This lock ends with the block, before the watchers are called. Only the call that still
        // finds a session goes on, so two threads closing at once run the callbacks a single time.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_session)
            return;
        ThreadScope scope(&m_session->Session().MainWindow());
        m_session.reset(); // the stream, and its read-ahead with it
        m_aheadNamed = 0;
        // Stored once the session is gone, with release order, so a thread that sees Closed()
        // return true without the lock also sees what was done before it.
        m_closed.store(true, std::memory_order_release);
    }
    // The callbacks run with this lock held, in the order they were registered. A callback must
    // not call WatchClose or ForgetClose, which take the same lock; in return, once ForgetClose
    // has returned, its callback is neither running nor still to come.
    std::lock_guard<std::mutex> hold(m_watchersLock);
    for (const auto& [id, onClose] : m_closeWatchers)
        onClose();
}

std::uint64_t RunHandle::WatchClose(std::function<void()> onClose) {
    std::lock_guard<std::mutex> hold(m_watchersLock);
    // Ids start at 1, so 0 is never one of them.
    m_closeWatchers.emplace(++m_lastWatcher, std::move(onClose));
    return m_lastWatcher;
}

void RunHandle::ForgetClose(std::uint64_t id) {
    std::lock_guard<std::mutex> hold(m_watchersLock);
    m_closeWatchers.erase(id);
}

// Returns the lock to the caller, who must keep it for as long as the session is used. On a closed
// run it still succeeds; the Session() call that follows throws.
std::unique_lock<std::mutex> RunHandle::LockForEngine() {
    std::unique_lock<std::mutex> hold(m_lock);
    DropReadAhead();
    return hold;
}

void RunHandle::DropReadAhead() {
    if (m_aheadNamed == 0)
        return;
    // A child made by fork has none of its parent's read-ahead: there is nothing to drop.
    if (m_session && m_aheadProcess == getpid())
        m_session->Run().file->GetVirtualMS()->EndReadAhead();
    m_aheadNamed = 0;
}

// The ids are compared so that a bulk read that finishes late does not drop the list another one
// has named since.
void RunHandle::EndReadAhead(const ReadAheadList& ahead) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (ahead.id != 0 && m_aheadNamed == ahead.id)
        DropReadAhead();
}

std::vector<session::HitRow> RunHandle::Search(const search::SpectralLibrary& library,
                                               const session::RunSearchRequest& request) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return session::SearchRun(session, library, request);
}

// Call it with m_lock held. The reference is good only until the lock is let go, since Close may
// then destroy the session.
session::RunSession& RunHandle::Session() {
    if (!m_session)
        throw RunClosed(m_path);
    return *m_session;
}

nlohmann::ordered_json RunHandle::Tree(session::TreeView view, bool scans) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return formats::TreeDocument(session, view, scans);
}

nlohmann::ordered_json RunHandle::Filters() {
    std::unique_lock<std::mutex> hold = LockForEngine();
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return formats::FiltersDocument(session);
}

nlohmann::ordered_json RunHandle::Info() {
    std::unique_lock<std::mutex> hold = LockForEngine();
    // Asked before the stored document is looked at, so a closed run throws even when its info is
    // already known.
    session::RunSession& session = Session();
    if (!m_info)
        m_info = formats::InfoDocument(session::SummarizeRun(session.Run()));
    return *m_info;
}

SpectrumColumns RunHandle::SpectrumOfLabel(const std::string& label, bool normalize) {
    // The engine reads labels as C strings: a label with a NUL would name the item before it.
    if (label.find('\0') != std::string::npos)
        throw session::UsageError("label: holds a NUL character");
    std::unique_lock<std::mutex> hold = LockForEngine();
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfLabel(label, normalize));
}

SpectrumColumns RunHandle::SpectrumOfItem(session::TreeView view, const std::string& path,
                                          const std::string& label, bool normalize) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfPath(view, path, normalize, label));
}

// Builds the error and leaves throwing it to the caller. It reads the run's header, so on a closed
// run it throws RunClosed itself.
session::HostError RunHandle::NoScanLocked(const std::string& number) {
    const runheader& header = Session().Run().Stream()->GetRunHeader().RunHeader();
    return session::HostError("run " + session::Quoted(m_path) + " has no scan " + number +
                              " (its scans are " + std::to_string(header.nFirstScan) + "-" +
                              std::to_string(header.nLastScan) + ")");
}

session::HostError RunHandle::NoScan(const std::string& number) {
    // The plain lock is enough: only the header is read, so a named read-ahead may stay.
    std::lock_guard<std::mutex> hold(m_lock);
    return NoScanLocked(number);
}

SpectrumColumns RunHandle::SpectrumOfScanLocked(long long scan) {
    session::RunSession& session = Session();
    // Must come before the cast to int, which would turn 4294967301 into 5 and return the wrong
    // scan.
    if (scan < std::numeric_limits<int>::min() || scan > std::numeric_limits<int>::max())
        throw NoScanLocked(std::to_string(scan));
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfScan((int)scan));
}

SpectrumColumns RunHandle::SpectrumOfScan(long long scan) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    return SpectrumOfScanLocked(scan);
}

std::vector<int> RunHandle::ScanNumbers() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<int> scans;
    const CVirtualMS* stream = Session().Run().file->GetVirtualMS();
    if (stream == nullptr)
        return scans;
    // Follows the stream from its first scan until it answers -1. Numbers must rise: 3, 5, 5 ends
    // the walk with 3 and 5.
    for (int scan = stream->GetRunHeader().RunHeader().nFirstScan; scan != -1;
         scan = stream->GetNextScanIndex(scan, nullptr))
        if (scans.empty() || scan > scans.back()) // a stream that named a scan again would not end
            scans.push_back(scan);
        else
            break;
    return scans;
}

// Reads the scans one after another under a single hold of the lock. A scan's failure is stored in
// its entry rather than thrown, so the scans read before it still reach the caller; a closed run
// throws before any is read.
std::vector<ScanRead> RunHandle::ReadScans(const std::vector<long long>& scans, std::size_t maxBytes,
                                           ReadAheadList* ahead) {
    // A scan's peaks as read, and as the two columns they are laid out in.
    constexpr std::size_t kBytesPerPeak = sizeof(DataPeak) + 2 * sizeof(double);
    std::size_t bytes = 0;
    std::lock_guard<std::mutex> hold(m_lock);
    session::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    const CVirtualMS* stream = session.Run().file->GetVirtualMS();
    // Declared after the lock and the thread scope, so the call's own read-ahead ends before
    // either of them does.
    std::optional<CScanReadAheadScope> own;
    if (ahead) {
        // Named once, and again only after another call dropped it (or in a child made by fork).
        if (m_aheadNamed != ahead->id || ahead->id == 0 || m_aheadProcess != getpid()) {
            DropReadAhead();
            // The id is given once and kept when the list is named again, so EndReadAhead still
            // recognises it.
            if (ahead->id == 0)
                ahead->id = ++m_lastAheadId;
            // next also counts a failed number that the list leaves out: with 3 scans in the list
            // and an impossible fourth number, it becomes 4. The limit keeps the start inside the
            // list.
            const std::size_t from = std::min(ahead->next, ahead->scans.size());
            if (stream)
                stream->ReadAhead(
                    std::vector<int>(ahead->scans.begin() + (std::ptrdiff_t)from, ahead->scans.end()),
                    /*withNativeIds=*/true);
            // Recorded only after the stream has taken the list; if naming it throws, m_aheadNamed
            // stays 0 and the next part tries again.
            m_aheadNamed = ahead->id;
            m_aheadProcess = getpid();
        }
    } else {
        DropReadAhead();
        // The reads end at the first number no scan can have, so the list named ahead ends there too.
        std::vector<int> named;
        for (long long scan : scans) {
            if (scan < std::numeric_limits<int>::min() || scan > std::numeric_limits<int>::max())
                break;
            named.push_back((int)scan);
        }
        // Named here and ended with this call: other calls on the run, between two of these, read as
        // they would without it.
        own.emplace(stream, std::move(named));
    }
    std::vector<ScanRead> reads;
    reads.reserve(scans.size());
    for (long long scan : scans) {
        ScanRead& read = reads.emplace_back();
        try {
            if (scan < std::numeric_limits<int>::min() || scan > std::numeric_limits<int>::max())
                throw NoScanLocked(std::to_string(scan));
            // The scan itself is handed out through read.scan, so its peaks are not copied while
            // the lock is held; LayOut does that later.
            read.columns.report = session.SpectrumOfScan((int)scan, read.scan);
            bytes += read.scan ? (std::size_t)std::max(read.scan->GetNumPeaks(), 0) * kBytesPerPeak : 0;
        } catch (...) {
            read.error = std::current_exception();
        }
        // Taken after each scan, failed ones included, so a warning goes to the read that brought
        // it up. The first read also gets those noticed earlier and not yet taken.
        read.warnings = TakeRunWarnings();
        // Tested after the read is added, so even a maxBytes of 0 yields one scan and a caller
        // reading in parts always moves on.
        if (read.error || bytes >= maxBytes)
            break;
    }
    // A failed scan counts as read, so the next part starts after it.
    if (ahead)
        ahead->next += reads.size();
    return reads;
}

void RunHandle::Export(const std::string& label, const std::string& output,
                       const std::optional<std::string>& formatName) {
    if (label.find('\0') != std::string::npos)
        throw session::UsageError("label: holds a NUL character");
    // The label and the output are checked before the lock is taken, so a bad argument is reported
    // without waiting, even on a closed run.
    const formats::Format format = CheckedOutput(output, m_path, formatName);
    std::unique_lock<std::mutex> hold = LockForEngine();
    formats::ExportSpectrum(Session().Run(), session::DiscoveryOf(m_options), label, output, format);
}

std::size_t RunHandle::ExportAll(const std::string& output, const std::optional<std::string>& kind,
                                 const std::optional<std::string>& formatName) {
    // Parsed first, so that a bad kind is reported before the output is looked at. Without a kind
    // the default selection applies.
    const formats::SpectrumKinds kinds =
        kind ? formats::SpectrumKinds::Parse(*kind, "kind") : formats::SpectrumKinds();
    const formats::Format format = CheckedOutput(output, m_path, formatName);
    std::unique_lock<std::mutex> hold = LockForEngine();
    return formats::ExportRunSpectra(Session().Run(), session::DiscoveryOf(m_options), output, format, kinds);
}

} // namespace msnav::python
