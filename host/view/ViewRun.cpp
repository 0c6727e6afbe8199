/*
 * Gives a run a thread that opens its file and then does the posted tasks in the order they came.
 * Call, in the header, wraps the work in a packaged task, Post queues it or refuses it, Loop runs
 * it, and the future brings the result back to the waiting caller. m_lock guards the queue, the
 * state and the stop flag; the open run itself is touched on its thread alone and needs no lock.
 */
#include "host/view/ViewRun.h"

#include <cstdio>

#include "host/view/RunAnalysis.h"
#include "util/printable.h"

namespace msnav::view {

using namespace session;
using namespace formats;

// m_path is declared before m_label and so is set first; the default label is taken from it.
ViewRun::ViewRun(std::string id, std::string path, std::string label, RunOptions options)
    : m_id(std::move(id)), m_path(std::move(path)),
      m_label(label.empty() ? FileNameOf(m_path) : std::move(label)), m_options(std::move(options)) {}

ViewRun::~ViewRun() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ViewRun::Start() {
    m_thread = std::thread([this] { Loop(); });
}

RunStatus ViewRun::Status() const {
    RunStatus status;
    std::lock_guard<std::mutex> lock(m_lock);
    status.state = m_state;
    status.error = m_error;
    status.done = m_done.load();
    status.total = m_total.load();
    return status;
}

void ViewRun::ReportProgress(long done, long total) {
    m_done.store(done);
    m_total.store(total);
}

void ViewRun::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_state == RunState::Opening)
            throw ApiError(409, "run '" + m_id + "' is still being opened");
        if (m_state == RunState::Failed)
            throw ApiError(422, m_error);
        if (m_stop)
            throw ApiError(503, "the server is stopping");
        if (m_tasks.size() >= kMaxQueued)
            throw ApiError(429, "too many requests for run '" + m_id + "' are waiting");
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void ViewRun::Open() {
    RunState state = RunState::Ready;
    std::string error;
    try {
        OpenRun run =
            OpenRunFile(m_path, m_options, [this](long done, long total) { ReportProgress(done, total); });
        // The experiments are found at once, so that the first tree the page asks for is ready.
        StartAnalysis(m_context, std::move(run));
    } catch (const std::exception& e) {
        state = RunState::Failed;
        error = e.what();
    } catch (...) {
        state = RunState::Failed;
        error = "cannot open run '" + m_path + "'";
    }
    // The page shows it too; the terminal that started the server hears it at once.
    if (state == RunState::Failed)
        std::fprintf(stderr, "msnav view: %s\n", util::PrintableText(error).c_str());
    // State and error change together, so Post never sees Failed without its text.
    std::lock_guard<std::mutex> lock(m_lock);
    m_state = state;
    m_error = error;
}

void ViewRun::Loop() {
    Open();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_stop || !m_tasks.empty(); });
            // Tasks already queued are still done after a stop, because their callers are waiting
            // on the futures.
            if (m_stop && m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // A packaged task keeps its exception for the caller.
        task();
    }
    // The engine and its windows go on the thread that made them.
    m_context.browse.reset();
    m_context.chromatograms.reset();
    m_context.session.reset();
}

} // namespace msnav::view
