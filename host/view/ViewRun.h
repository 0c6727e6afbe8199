// One run of the view: its file, its engine and the thread they live on.
//
// The engine is single-threaded and its windows belong to the thread that made them (the application
// object is the current thread's), so each run gets a thread of its own that opens the file, creates
// the engine and then does the run's requests one after another. Requests to one run are thereby
// serialised; different runs work in parallel. The open happens on that thread too, so a request
// never waits for it: until the run is open, Call refuses with the run's progress.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/view/ApiError.h"
#include "session/Chromatograms.h"
#include "session/RunSession.h"

namespace msnav::view {

using namespace session;

// What the run's thread keeps between requests: the open run with its experiments, found again when
// a request asks for another tolerance or other windows.
struct RunContext {
    std::unique_ptr<RunSession> session;
    std::string analysisKey; // of the options the experiments were found with
    // The tree the page browses, in the arrangement it asks for; the session's own tree stays the one
    // spectra are rebuilt against, so that neither is refilled as the page goes from one to the other.
    // A child of the session's window: it goes before the session does.
    std::unique_ptr<CTreeCtrl> browse;
    std::string browseKey; // its arrangement; empty while it is not filled
    // The run's chromatograms, made when first asked for.
    std::unique_ptr<RunChromatograms> chromatograms;
    // The scans of the spectra shown last, by label, for the marks on the chromatogram.
    std::list<std::pair<std::string, std::vector<int>>> itemScans;
    // What the last scan asked for by number read from its peaks, for its header: decoding a scan of a
    // million points again for its filter text would cost as much as the scan itself.
    struct ScanRead {
        int scan = -1;
        std::string filter;
        std::size_t peaks = 0;
        bool profile = false;
    } lastScanRead;
    ~RunContext() {
        browse.reset();
        chromatograms.reset(); // it reads the session's run
    }
};

enum class RunState { Opening, Ready, Failed };

struct RunStatus {
    RunState state = RunState::Opening;
    long done = 0;  // spectra read so far while opening
    long total = 0; // spectra of the run, when known
    std::string error;
};

class ViewRun {
public:
    // Requests waiting for one run beyond this many are refused: a flood cannot pile up work.
    static constexpr std::size_t kMaxQueued = 32;

    // label: the name the page shows (RunLabels); the run is opened with the options.
    ViewRun(std::string id, std::string path, std::string label = "", RunOptions options = {});
    ~ViewRun();
    ViewRun(const ViewRun&) = delete;
    ViewRun& operator=(const ViewRun&) = delete;

    // Starts the thread, which opens the run.
    void Start();

    const std::string& Id() const { return m_id; }
    const std::string& Path() const { return m_path; }
    std::string Name() const { return FileNameOf(m_path); }
    const std::string& Label() const { return m_label; }
    RunStatus Status() const;

    // Does work on the run's thread once the run is open and gives back its result or its exception.
    // A run still opening or that failed to open throws ApiError (409, 422).
    template <class Work> auto Call(Work work) -> decltype(work(std::declval<RunContext&>())) {
        using Result = decltype(work(std::declval<RunContext&>()));
        auto task = std::make_shared<std::packaged_task<Result()>>(
            [this, work = std::move(work)]() mutable { return work(m_context); });
        std::future<Result> result = task->get_future();
        Post([task] { (*task)(); });
        return result.get();
    }

    // Called by the reader while it opens the run (on the run's thread).
    void ReportProgress(long done, long total);

private:
    void Post(std::function<void()> task);
    void Loop();
    void Open();

    std::string m_id;
    std::string m_path;
    std::string m_label;
    RunOptions m_options;
    RunContext m_context; // touched only on m_thread

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    RunState m_state = RunState::Opening;
    std::string m_error;
    std::atomic<long> m_done{0};
    std::atomic<long> m_total{0};
    std::thread m_thread;
};

} // namespace msnav::view
