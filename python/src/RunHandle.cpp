#include "python/src/RunHandle.h"

#include <filesystem>
#include <shared_mutex>

#include "host/documents/Documents.h"
#include "python/src/EngineThread.h"

namespace msnav::python {
namespace {

// The reader is chosen for the whole process, the fast one unless a run asks for the reference
// reader: runs opened with the fast reader open side by side, one asking for the other reader opens
// alone and sets the fast one back.
std::shared_mutex& ReaderChoice() {
    static std::shared_mutex lock;
    return lock;
}

std::unique_ptr<host::RunSession> OpenSession(const std::string& path, const RunOptions& options) {
    // The session's application object must never become the thread's current one: the scope's thread
    // object is current while it is made (see EngineThread.h).
    ThreadScope scope(nullptr);
    if (options.backend != "reference") {
        std::shared_lock<std::shared_mutex> shared(ReaderChoice());
        return std::make_unique<host::RunSession>(path, options.discovery);
    }
    std::unique_lock<std::shared_mutex> alone(ReaderChoice());
    RawfileSetBackend(RawfileBackend::Reference);
    try {
        auto session = std::make_unique<host::RunSession>(path, options.discovery);
        RawfileSetBackend(RawfileBackend::Fast);
        return session;
    } catch (...) {
        RawfileSetBackend(RawfileBackend::Fast);
        throw;
    }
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

bool RunHandle::Closed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_session;
}

void RunHandle::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_session) {
        ThreadScope scope(&m_session->Session().MainWindow());
        m_session.reset();
    }
}

host::RunSession& RunHandle::Session() {
    if (!m_session)
        throw RunClosed(m_path);
    return *m_session;
}

nlohmann::ordered_json RunHandle::Tree(host::TreeView view, bool scans) {
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return host::TreeDocument(session, view, scans);
}

nlohmann::ordered_json RunHandle::Filters() {
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return host::FiltersDocument(session);
}

nlohmann::ordered_json RunHandle::Info() {
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    if (!m_info)
        m_info = host::InfoDocument(host::SummarizeRun(session.Run()));
    return *m_info;
}

SpectrumColumns RunHandle::SpectrumOfLabel(const std::string& label, bool normalize) {
    // The engine reads labels as C strings: a label with a NUL would name the item before it.
    if (label.find('\0') != std::string::npos)
        throw host::UsageError("label: holds a NUL character");
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfLabel(label, normalize));
}

SpectrumColumns RunHandle::SpectrumOfScan(int scan) {
    std::lock_guard<std::mutex> hold(m_lock);
    host::RunSession& session = Session();
    ThreadScope scope(&session.Session().MainWindow());
    return ToColumns(session.SpectrumOfScan(scan));
}

} // namespace msnav::python
