// A run as the Python module holds it: the command line's run session (the open file and its MSn
// experiments, found once) behind a lock. Free of Python; the bindings only convert.
//
// Every method may be called from any thread: calls on one run are taken one at a time, calls on
// different runs run side by side.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "msnav/run_options.h"
#include "rawfile/rawfile.h"
#include "session/Discovery.h"
#include "session/HostError.h"
#include "session/MsnSpectrumReport.h"
#include "session/RunSession.h"
#include "session/search/SearchRun.h"

namespace msnav::python {

// A run that does not exist (the module raises FileNotFoundError for it).
class RunNotFound : public session::NotFoundError {
public:
    explicit RunNotFound(const std::string& message) : session::NotFoundError(message) {}
};

// A call on a run after it was closed.
class RunClosed : public session::UsageError {
public:
    explicit RunClosed(const std::string& path)
        : session::UsageError("run " + session::Quoted(path) + " is closed") {}
};

inline constexpr int kMaxRunThreads = kRawfileMaxReaderThreads;

// A rebuilt spectrum with its peaks as two columns, as numpy arrays take them.
struct SpectrumColumns {
    session::SpectrumReport report; // everything but the peaks
    std::vector<double> mz;
    std::vector<double> intensity;
};

// The command line's spectrum document of the columns (the peaks put back).
nlohmann::ordered_json SpectrumDocumentOf(const SpectrumColumns& spectrum);

// One scan of a bulk read: its spectrum as SpectrumOfScan gives it, or what that call threw, and the
// damaged-scan warnings noticed while it was read (as NewRunWarnings words them).
// The peaks stay in the scan as it was read until LayOut, so that the engine's share and the copying
// of the peaks may be done on different threads.
struct ScanRead {
    SpectrumColumns columns; // its report without the peaks until LayOut
    std::unique_ptr<CRawScan> scan;
    std::exception_ptr error;
    std::vector<std::string> warnings;

    // Copies the scan's peaks into the columns and lets the scan go.
    void LayOut();
};

// The scans a bulk read goes through in order, a part at a time (RunHandle::ReadScans), named to the
// run's read-ahead once for all of its parts, so that the decoding workers never wait between two.
struct ReadAheadList {
    std::vector<int> scans; // in the order they are read, up to the first number no scan can have
    std::size_t next = 0;   // the position of the next scan ReadScans reads
    std::uint64_t id = 0;   // the run's name for the list, given at its first part
};

class RunHandle {
public:
    // Opens the run and discovers its MSn experiments. Throws RunNotFound for a missing run, UsageError
    // for an option it cannot take and HostError for a run it cannot read.
    RunHandle(const std::string& path, RunOptions options);
    ~RunHandle();
    RunHandle(const RunHandle&) = delete;
    RunHandle& operator=(const RunHandle&) = delete;

    const std::string& Path() const { return m_path; }
    const RunOptions& Options() const { return m_options; }
    // Empty-window warnings of the discovery (one line each).
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // The damaged-scan warnings of the run noticed since the last call ("run 'a.mzML', scan 6 (id):
    // reason"), in the order they were noticed; empty once the run is closed.
    std::vector<std::string> NewRunWarnings();
    // Without waiting for a call in progress (Run.scans asks it while the next batch is read).
    bool Closed() const { return m_closed.load(std::memory_order_acquire); }
    // Releases the file and the engine; further calls throw RunClosed. Closing twice does nothing.
    void Close();

    // The documents of the command line: tree, filters and info.
    nlohmann::ordered_json Tree(session::TreeView view, bool scans);
    nlohmann::ordered_json Filters();
    nlohmann::ordered_json Info();
    // The spectrum of an item label (as tree --items prints it) or of a scan number.
    SpectrumColumns SpectrumOfLabel(const std::string& label, bool normalize);
    // Any number is taken: one no scan can have (beyond the run's scan numbers' range) gets the
    // message of a scan the run does not hold.
    SpectrumColumns SpectrumOfScan(long long scan);
    // The error of a scan the run does not hold, for a number given as text (one too large even for
    // long long): "run 'a.mzML' has no scan N (its scans are 1-42)".
    session::HostError NoScan(const std::string& number);
    // The spectrum of the item at path of the tree in that arrangement, which must carry label: the
    // item itself, also where several items share its label.
    SpectrumColumns SpectrumOfItem(session::TreeView view, const std::string& path, const std::string& label,
                                   bool normalize);
    // Every scan number of the run, ascending.
    std::vector<int> ScanNumbers();
    // The spectra of the scans, in order, as SpectrumOfScan gives them one by one, decoded ahead on
    // worker threads (the run's reader threads). Ends after the first scan that fails, and after the
    // scan that brings the peaks read to maxBytes (each read as the scan holds it and as two columns),
    // so that a batch of large scans is held a part at a time.
    // With ahead, the scans are the next ones of that list (from ahead->next on), which stays named
    // between calls; another call on the run drops it first, so that it reads as it would without
    // it, and the next part names the rest of the list again.
    std::vector<ScanRead> ReadScans(const std::vector<long long>& scans, std::size_t maxBytes = SIZE_MAX,
                                    ReadAheadList* ahead = nullptr);
    // Drops the list from the run's read-ahead, if it is still named there.
    void EndReadAhead(const ReadAheadList& ahead);

    // Calls onClose, on the closing thread, once the run is closed (a bulk read waiting for its
    // reader ends its threads with it). Returns the id to forget it by.
    std::uint64_t WatchClose(std::function<void()> onClose);
    void ForgetClose(std::uint64_t id);

    // Writes the composite or total composite of label as the command line's export does: a one-scan
    // mzML run, or an MGF or MSP library entry, by the format named (the table's export names) or else
    // the output's extension.
    void Export(const std::string& label, const std::string& output,
                const std::optional<std::string>& format = std::nullopt);
    // Every composite and total composite of the run, in tree order, into one MGF or MSP library
    // (export --all). Returns how many spectra it wrote.
    std::size_t ExportAll(const std::string& output, const std::optional<std::string>& kind,
                          const std::optional<std::string>& format = std::nullopt);

    // The hits of the run's spectra in the library, as msnav search finds them.
    std::vector<session::HitRow> Search(const search::SpectralLibrary& library,
                                        const session::RunSearchRequest& request);

private:
    session::RunSession& Session();
    // The lock for a call that reads through the engine: a bulk read's list is dropped first.
    std::unique_lock<std::mutex> LockForEngine();
    void DropReadAhead();                       // with the lock held
    std::vector<std::string> TakeRunWarnings(); // NewRunWarnings with the lock held
    session::HostError NoScanLocked(const std::string& number);
    SpectrumColumns SpectrumOfScanLocked(long long scan);

    std::mutex m_lock;
    std::string m_path;
    RunOptions m_options;
    std::vector<std::string> m_warnings;
    std::size_t m_runWarningsTaken = 0; // of the run's warning list, which only grows
    std::unique_ptr<session::RunSession> m_session;
    std::atomic<bool> m_closed{false};            // m_session is gone
    std::optional<nlohmann::ordered_json> m_info; // the walk over the scans is done once
    std::uint64_t m_aheadNamed = 0;               // the bulk read's list named to the read-ahead, 0: none
    pid_t m_aheadProcess = 0;                     // the process that named it (a child has none)
    std::uint64_t m_lastAheadId = 0;
    std::mutex m_watchersLock; // never taken with m_lock held, nor m_lock with it
    std::map<std::uint64_t, std::function<void()>> m_closeWatchers;
    std::uint64_t m_lastWatcher = 0;
};

} // namespace msnav::python
