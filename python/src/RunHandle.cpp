#include "python/src/RunHandle.h"

#include <filesystem>

#include "host/Rebuild.h"
#include "python/src/Documents.h"
#include "python/src/EngineThread.h"

namespace msnav::python {
namespace {

// The reader is chosen for the whole process; opens take turns so that each run is read by the reader
// it asked for.
std::mutex& OpenLock() {
    static std::mutex lock;
    return lock;
}

host::OpenRun OpenWithBackend(const std::string& path, const RunOptions& options) {
    std::lock_guard<std::mutex> hold(OpenLock());
    const RawfileBackend previous = RawfileGetBackend();
    RawfileSetBackend(options.backend == "reference" ? RawfileBackend::Reference : RawfileBackend::Fast);
    try {
        host::OpenRun run = host::OpenRunFile(path);
        RawfileSetBackend(previous);
        return run;
    } catch (...) {
        RawfileSetBackend(previous);
        throw;
    }
}

// A session made so that its application object never becomes the thread's current one: the scope's
// thread object is current while it is created (see EngineThread.h).
std::unique_ptr<host::HostSession> OpenSession() {
    ThreadScope scope(nullptr);
    return std::make_unique<host::HostSession>();
}

} // namespace

RunHandle::RunHandle(const std::string& path, RunOptions options)
    : m_path(path), m_options(std::move(options)) {
    if (m_options.backend != "fast" && m_options.backend != "reference")
        throw host::UsageError("backend: must be 'fast' or 'reference', got " +
                               host::Quoted(m_options.backend));
    if (m_options.threads && (*m_options.threads < 1 || *m_options.threads > kMaxRunThreads))
        throw host::UsageError("threads: must be from 1 to " + std::to_string(kMaxRunThreads) + ", got " +
                               std::to_string(*m_options.threads));
    try {
        m_run.emplace(OpenWithBackend(path, m_options));
    } catch (const host::HostError& e) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            throw RunNotFound(e.what());
        throw;
    }
    SessionFor(false, false);
}

RunHandle::~RunHandle() {
    Close();
}

bool RunHandle::Closed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_run;
}

void RunHandle::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [view, session] : m_sessions) {
        ThreadScope scope(&session->MainWindow());
        session.reset();
    }
    m_sessions.clear();
    m_run.reset();
}

const host::OpenRun& RunHandle::OpenFile() const {
    if (!m_run)
        throw RunClosed(m_path);
    return *m_run;
}

host::HostSession& RunHandle::SessionFor(bool byExperiment, bool scans) {
    const host::OpenRun& run = OpenFile();
    std::unique_ptr<host::HostSession>& session = m_sessions[{byExperiment, scans}];
    if (!session) {
        std::unique_ptr<host::HostSession> made = OpenSession();
        host::DiscoveryOptions options = m_options.discovery;
        options.byExperiment = byExperiment;
        options.includeScans = scans;
        ThreadScope scope(&made->MainWindow());
        host::DiscoverAndFill(*made, run, options);
        session = std::move(made);
    }
    return *session;
}

nlohmann::json RunHandle::Tree(bool byExperiment, bool scans) {
    std::lock_guard<std::mutex> hold(m_lock);
    host::HostSession& session = SessionFor(byExperiment, scans);
    ThreadScope scope(&session.MainWindow());
    return TreeDocument(session.Tree());
}

std::vector<std::string> RunHandle::Filters() {
    std::lock_guard<std::mutex> hold(m_lock);
    host::HostSession& session = SessionFor(false, false);
    ThreadScope scope(&session.MainWindow());
    return FiltersDocument(session).get<std::vector<std::string>>();
}

SpectrumColumns RunHandle::Spectrum(const std::string& label, bool normalize) {
    // The engine reads labels as C strings: a label with a NUL would name the item before it.
    if (label.find('\0') != std::string::npos)
        throw host::UsageError("label: holds a NUL character");
    std::lock_guard<std::mutex> hold(m_lock);
    const host::OpenRun& run = OpenFile();
    std::unique_ptr<host::HostSession> session = OpenSession();
    ThreadScope scope(&session->MainWindow());
    session->Engine().SetNormalizeState(normalize);
    host::RebuiltSpectrum rebuilt = host::RebuildSpectrum(*session, run, label, m_options.discovery);
    SpectrumColumns columns;
    columns.report = host::MakeReport(*session, rebuilt, label);
    columns.mz.reserve(columns.report.peaks.size());
    columns.intensity.reserve(columns.report.peaks.size());
    for (const host::ReportPeak& peak : columns.report.peaks) {
        columns.mz.push_back(peak.mz);
        columns.intensity.push_back(peak.intensity);
    }
    columns.report.peaks.clear();
    columns.report.peaks.shrink_to_fit();
    session.reset();
    return columns;
}

} // namespace msnav::python
