// A run as the Python module holds it: the open file, the discovery options it was opened with, and
// the sessions (engine, tree) that its views need. Free of Python; the bindings only convert.
//
// Every method may be called from any thread: calls on one run are taken one at a time, calls on
// different runs run side by side.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Discovery.h"
#include "host/HostError.h"
#include "host/HostSession.h"
#include "host/MsnSpectrumReport.h"
#include "host/RunFile.h"

namespace msnav::python {

// A run that does not exist (the module raises FileNotFoundError for it).
class RunNotFound : public host::HostError {
public:
    explicit RunNotFound(const std::string& message) : host::HostError(message) {}
};

// A call on a run after it was closed.
class RunClosed : public host::UsageError {
public:
    explicit RunClosed(const std::string& path)
        : host::UsageError("run " + host::Quoted(path) + " is closed") {}
};

inline constexpr int kMaxRunThreads = 1024;

struct RunOptions {
    host::DiscoveryOptions discovery; // tolerance, time and mass windows
    std::string backend = "fast";     // "fast" or "reference"
    std::optional<int> threads;       // header-reading threads; the reader's own choice when unset
};

// A rebuilt spectrum with its peaks as two columns, as numpy arrays take them.
struct SpectrumColumns {
    host::SpectrumReport report; // everything but the peaks
    std::vector<double> mz;
    std::vector<double> intensity;
};

class RunHandle {
public:
    // Opens the run and discovers its MSn experiments (the tree by precursor mass). Throws RunNotFound
    // for a missing run, UsageError for an option it cannot take and HostError for a run it cannot read.
    RunHandle(const std::string& path, RunOptions options);
    ~RunHandle();
    RunHandle(const RunHandle&) = delete;
    RunHandle& operator=(const RunHandle&) = delete;

    const std::string& Path() const { return m_path; }
    const RunOptions& Options() const { return m_options; }
    bool Closed();
    // Releases the file and the sessions; further calls throw RunClosed. Closing twice does nothing.
    void Close();

    // The tree by precursor mass or by experiment, with or without the scan items.
    nlohmann::json Tree(bool byExperiment, bool scans);
    std::vector<std::string> Filters();
    // The spectrum of a processing filter text.
    SpectrumColumns Spectrum(const std::string& label, bool normalize);

private:
    // The session whose tree is filled for the view, discovered on first use.
    host::HostSession& SessionFor(bool byExperiment, bool scans);
    const host::OpenRun& OpenFile() const;

    std::mutex m_lock;
    std::string m_path;
    RunOptions m_options;
    std::optional<host::OpenRun> m_run;
    std::map<std::pair<bool, bool>, std::unique_ptr<host::HostSession>> m_sessions;
};

} // namespace msnav::python
