#include "python/src/RunHandle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "host/CompositeExport.h"
#include "host/LibraryExport.h"
#include "host/OutputFile.h"
#include "host/OutputTargets.h"
#include "host/documents/Documents.h"
#include "python/src/EngineThread.h"

namespace msnav::python {
namespace {

std::unique_ptr<host::RunSession> OpenSession(const std::string& path, const RunOptions& options) {
    // Options of the run's own: runs opened side by side with different ones do not see each other's.
    RawfileOptions rawfile = RawfileDefaultOptions();
    rawfile.backend = options.backend == "reference" ? RawfileBackend::Reference : RawfileBackend::Fast;
    if (options.threads)
        rawfile.readerThreads = *options.threads;
    if (path.empty())
        throw host::UsageError("the run's path is empty");
    host::OpenRun run = host::OpenRunFile(path, std::move(rawfile));
    // The session's application object must never become the thread's current one: the scope's thread
    // object is current while it is made (see EngineThread.h).
    ThreadScope scope(nullptr);
    return std::make_unique<host::RunSession>(std::move(run), options.discovery);
}

enum class ExportFormat { Mzml, Mgf, Msp };

std::string LowerSuffix(const std::string& path) {
    std::string suffix = std::filesystem::path(path).extension().string();
    for (char& c : suffix)
        c = (char)std::tolower((unsigned char)c);
    return suffix;
}

// The format named by the output's extension; anything else is refused before the run is read. The
// command line's "-" (standard output) is no file name here.
ExportFormat CheckedOutput(const std::string& output, const std::string& run) {
    if (output.empty() || output == "-")
        throw host::UsageError("path: give the file to write, got " + host::Quoted(output));
    const std::string suffix = LowerSuffix(output);
    ExportFormat format;
    if (suffix == ".mgf")
        format = ExportFormat::Mgf;
    else if (suffix == ".msp")
        format = ExportFormat::Msp;
    else if (suffix == ".mzml")
        format = ExportFormat::Mzml;
    else
        throw host::UsageError("path: " + host::Quoted(output) +
                               " names no format that is written here: name it .mzML, .mgf or .msp");
    host::RefuseWritingOntoInputs(output, {run});
    host::CheckWritableDestination(output);
    return format;
}

host::LibraryFormat LibraryFormatOf(ExportFormat format) {
    return format == ExportFormat::Mgf ? host::LibraryFormat::Mgf : host::LibraryFormat::Msp;
}

// A session of the export's own, as the export command makes one; its application object must not
// become the thread's current one either.
std::unique_ptr<host::HostSession> ExportSession() {
    ThreadScope scope(nullptr);
    return std::make_unique<host::HostSession>();
}

SpectrumColumns ToColumns(host::SpectrumReport report) {
    SpectrumColumns columns;
    columns.mz.reserve(report.peaks.size());
    columns.intensity.reserve(report.peaks.size());
    for (const host::ReportPeak& peak : report.peaks) {
        columns.mz.push_back(peak.mz);
        columns.intensity.push_back(peak.intensity);
    }
    report.peaks.clear();
    report.peaks.shrink_to_fit();
    columns.report = std::move(report);
    return columns;
}

} // namespace

void ScanRead::LayOut() {
    if (!scan)
        return;
    const std::size_t count = (std::size_t)std::max(scan->GetNumPeaks(), 0);
    columns.mz.resize(count);
    columns.intensity.resize(count);
    const DataPeak* peaks = scan->GetPeaks();
    for (std::size_t i = 0; i < count; ++i) {
        columns.mz[i] = peaks[i].dMass;
        columns.intensity[i] = peaks[i].dIntensity;
    }
    scan.reset();
}

nlohmann::ordered_json SpectrumDocumentOf(const SpectrumColumns& spectrum) {
    host::SpectrumReport report = spectrum.report;
    report.peaks.reserve(spectrum.mz.size());
    for (std::size_t i = 0; i < spectrum.mz.size(); ++i)
        report.peaks.push_back({spectrum.mz[i], spectrum.intensity[i]});
    return host::SpectrumDocument(report);
}

RunHandle::RunHandle(const std::string& path, RunOptions options)
    : m_path(path), m_options(std::move(options)) {
    if (m_options.backend != "fast" && m_options.backend != "reference")
        throw host::UsageError("backend: must be 'fast' or 'reference', got " +
                               host::Quoted(m_options.backend));
    if (m_options.threads && (*m_options.threads < 1 || *m_options.threads > kMaxRunThreads))
        throw host::UsageError("threads: must be from 1 to " + std::to_string(kMaxRunThreads) + ", got " +
                               std::to_string(*m_options.threads));
    try {
        m_session = OpenSession(path, m_options);
    } catch (const host::HostError& e) {
        std::error_code ec;
        if (!path.empty() && !std::filesystem::exists(path, ec))
            throw RunNotFound(e.what());
        throw;
    }
    m_warnings = m_session->Warnings();
}

RunHandle::~RunHandle() {
    Close();
}

std::vector<std::string> RunHandle::NewRunWarnings() {
    std::lock_guard<std::mutex> hold(m_lock);
    return TakeRunWarnings();
}

std::vector<std::string> RunHandle::TakeRunWarnings() {
    std::vector<std::string> lines;
    if (!m_session)
        return lines;
    const std::vector<RunWarning> warnings = m_session->Run().file->GetRunWarnings();
    for (std::size_t i = m_runWarningsTaken; i < warnings.size(); ++i) {
        const RunWarning& w = warnings[i];
        std::string line = "run " + host::Quoted(m_path);
        if (w.scanNumber != 0)
            line += ", scan " + std::to_string(w.scanNumber);
        if (!w.nativeId.empty())
            line += " (" + w.nativeId + ")";
        lines.push_back(line + ": " + w.message);
    }
    m_runWarningsTaken = std::max(m_runWarningsTaken, warnings.size());
    return lines;
}

void RunHandle::Close() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_session)
            return;
        ThreadScope scope(&m_session->Session().MainWindow());
        m_session.reset(); // the stream, and its read-ahead with it
        m_aheadNamed = 0;
        m_closed.store(true, std::memory_order_release);
    }
    std::lock_guard<std::mutex> hold(m_watchersLock);
    for (const auto& [id, onClose] : m_closeWatchers)
        onClose();
}

std::uint64_t RunHandle::WatchClose(std::function<void()> onClose) {
    std::lock_guard<std::mutex> hold(m_watchersLock);
    m_closeWatchers.emplace(++m_lastWatcher, std::move(onClose));
    return m_lastWatcher;
}

void RunHandle::ForgetClose(std::uint64_t id) {
    std::lock_guard<std::mutex> hold(m_watchersLock);
    m_closeWatchers.erase(id);
}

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

void RunHandle::EndReadAhead(const ReadAheadList& ahead) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (ahead.id != 0 && m_aheadNamed == ahead.id)
        DropReadAhead();
}

std::vector<host::HitRow> RunHandle::Search(const search::SpectralLibrary& library,
                                            const host::RunSearchRequest& request) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return host::SearchRun(session, library, request);
}

host::RunSession& RunHandle::Session() {
    if (!m_session)
        throw RunClosed(m_path);
    return *m_session;
}

nlohmann::ordered_json RunHandle::Tree(host::TreeView view, bool scans) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return host::TreeDocument(session, view, scans);
}

nlohmann::ordered_json RunHandle::Filters() {
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return host::FiltersDocument(session);
}

nlohmann::ordered_json RunHandle::Info() {
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    if (!m_info)
        m_info = host::InfoDocument(host::SummarizeRun(session.Run()));
    return *m_info;
}

SpectrumColumns RunHandle::SpectrumOfLabel(const std::string& label, bool normalize) {
    // The engine reads labels as C strings: a label with a NUL would name the item before it.
    if (label.find('\0') != std::string::npos)
        throw host::UsageError("label: holds a NUL character");
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfLabel(label, normalize));
}

SpectrumColumns RunHandle::SpectrumOfItem(host::TreeView view, const std::string& path,
                                          const std::string& label, bool normalize) {
    std::unique_lock<std::mutex> hold = LockForEngine();
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfPath(view, path, normalize, label));
}

host::HostError RunHandle::NoScanLocked(const std::string& number) {
    const runheader& header = Session().Run().Stream()->GetRunHeader().RunHeader();
    return host::HostError("run " + host::Quoted(m_path) + " has no scan " + number + " (its scans are " +
                           std::to_string(header.nFirstScan) + "-" + std::to_string(header.nLastScan) + ")");
}

host::HostError RunHandle::NoScan(const std::string& number) {
    std::lock_guard<std::mutex> hold(m_lock);
    return NoScanLocked(number);
}

SpectrumColumns RunHandle::SpectrumOfScanLocked(long long scan) {
    host::RunSession& session = Session();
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
    for (int scan = stream->GetRunHeader().RunHeader().nFirstScan; scan != -1;
         scan = stream->GetNextScanIndex(scan, nullptr))
        if (scans.empty() || scan > scans.back()) // a stream that named a scan again would not end
            scans.push_back(scan);
        else
            break;
    return scans;
}

std::vector<ScanRead> RunHandle::ReadScans(const std::vector<long long>& scans, std::size_t maxBytes,
                                           ReadAheadList* ahead) {
    // A scan's peaks as read, and as the two columns they are laid out in.
    constexpr std::size_t kBytesPerPeak = sizeof(DataPeak) + 2 * sizeof(double);
    std::size_t bytes = 0;
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    const CVirtualMS* stream = session.Run().file->GetVirtualMS();
    std::optional<CScanReadAheadScope> own;
    if (ahead) {
        // Named once, and again only after another call dropped it (or in a child made by fork).
        if (m_aheadNamed != ahead->id || ahead->id == 0 || m_aheadProcess != getpid()) {
            DropReadAhead();
            if (ahead->id == 0)
                ahead->id = ++m_lastAheadId;
            const std::size_t from = std::min(ahead->next, ahead->scans.size());
            if (stream)
                stream->ReadAhead(
                    std::vector<int>(ahead->scans.begin() + (std::ptrdiff_t)from, ahead->scans.end()),
                    /*withNativeIds=*/true);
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
            read.columns.report = session.SpectrumOfScan((int)scan, read.scan);
            bytes += read.scan ? (std::size_t)std::max(read.scan->GetNumPeaks(), 0) * kBytesPerPeak : 0;
        } catch (...) {
            read.error = std::current_exception();
        }
        read.warnings = TakeRunWarnings();
        if (read.error || bytes >= maxBytes)
            break;
    }
    if (ahead)
        ahead->next += reads.size();
    return reads;
}

void RunHandle::Export(const std::string& label, const std::string& output) {
    if (label.find('\0') != std::string::npos)
        throw host::UsageError("label: holds a NUL character");
    const ExportFormat format = CheckedOutput(output, m_path);
    std::unique_lock<std::mutex> hold = LockForEngine();
    const host::OpenRun& run = Session().Run();
    std::unique_ptr<host::HostSession> session = ExportSession();
    ThreadScope scope(&session->MainWindow());
    host::RebuiltSpectrum spectrum = host::RebuildSpectrum(*session, run, label, m_options.discovery);
    host::CheckExportable(spectrum, label);
    if (format == ExportFormat::Mzml)
        host::WriteOutputFile(output, [&](const std::string& temp) {
            return host::WriteCompositeMzml(*session, run, spectrum, temp);
        });
    else
        host::WriteOutput(output, host::LibraryBlock(LibraryFormatOf(format),
                                                     host::LibraryRecord(*session, run, spectrum, label)));
}

std::size_t RunHandle::ExportAll(const std::string& output, const std::optional<std::string>& kind) {
    const host::SpectrumKinds kinds =
        kind ? host::SpectrumKinds::Parse(*kind, "kind") : host::SpectrumKinds();
    const ExportFormat format = CheckedOutput(output, m_path);
    std::unique_lock<std::mutex> hold = LockForEngine();
    const host::OpenRun& run = Session().Run();
    std::unique_ptr<host::HostSession> session = ExportSession();
    ThreadScope scope(&session->MainWindow());
    if (format == ExportFormat::Mzml)
        return host::WriteRunMzml(output, *session, run, m_options.discovery, kinds);
    return host::WriteRunLibrary(output, LibraryFormatOf(format), *session, run, m_options.discovery, kinds);
}

} // namespace msnav::python
