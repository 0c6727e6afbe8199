#include "session/ProgressDisplay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "util/printable.h"

namespace msnav::session {
namespace {

// One line at a time on the terminal: the stream it is drawn on (null when none is) and the lock that
// every draw and clear takes, since the run's stream may count on worker threads.
std::mutex g_lineLock;
std::FILE* g_lineOn = nullptr;
// The terminal a line is drawn on, for a signal that ends the program half way; -1 when none is.
volatile std::sig_atomic_t g_lineTerminal = -1;

// Ctrl-C or a termination request while a line is drawn: the line is cleared, then the signal does
// what it would have done, so that the shell's prompt starts on a clean line.
void ClearLineOnSignal(int signal) {
    const int terminal = g_lineTerminal;
    if (terminal >= 0)
        (void)!::write(terminal, "\r\033[K", 4);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Installed once, at the first line drawn on a terminal, and only for signals nobody else handles (a
// host with its own handlers, such as an interpreter, keeps them).
void ClearLineOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGINT, SIGTERM}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction clear {};
            clear.sa_handler = ClearLineOnSignal;
            sigemptyset(&clear.sa_mask);
            ::sigaction(signal, &clear, nullptr);
        }
    });
}

// "\r" returns to the line's start and "\033[K" clears what a longer earlier line left.
void DrawLocked(std::FILE* out, const std::string& line) {
    std::fprintf(out, "\r%s\033[K", util::PrintableText(line).c_str());
    std::fflush(out);
    if (g_lineOn != out) {
        const int fd = ::fileno(out);
        if (fd >= 0 && ::isatty(fd) == 1) {
            ClearLineOnSignals();
            g_lineTerminal = fd;
        }
    }
    g_lineOn = out;
}

void ClearLocked(std::FILE* out) {
    if (g_lineOn != out || out == nullptr)
        return;
    g_lineTerminal = -1;
    std::fputs("\r\033[K", out);
    std::fflush(out);
    g_lineOn = nullptr;
}

std::chrono::milliseconds RedrawIntervalOfEnvironment() {
    constexpr std::chrono::milliseconds fallback(100);
    const char* text = std::getenv(kProgressRedrawVariable);
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 60000)
        return fallback;
    return std::chrono::milliseconds(value);
}

} // namespace

void ClearProgressLine() {
    std::lock_guard lock(g_lineLock);
    ClearLocked(g_lineOn);
}

std::string GroupedNumber(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

void ProgressDisplay::Update(long done, long total) {
    if (total < kMinimumSpectra || done < 0)
        return;
    done = std::min(done, total);
    int percent = (int)(done * 100 / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_shown = true;
    char line[64];
    std::snprintf(line, sizeof line, ": %3d%% (%ld of %ld spectra)", percent, done, total);
    std::lock_guard lock(g_lineLock);
    DrawLocked(m_out, "msnav: reading " + m_name + line);
}

void ProgressDisplay::Finish() {
    if (!m_shown)
        return;
    m_shown = false;
    std::lock_guard lock(g_lineLock);
    ClearLocked(m_out);
}

StageProgress::StageProgress(std::FILE* out)
    : StageProgress(out, RedrawIntervalOfEnvironment(), [] { return Clock::now(); }) {}

StageProgress::StageProgress(std::FILE* out, Clock::duration interval, std::function<Clock::time_point()> now)
    : m_out(out), m_interval(interval), m_now(std::move(now)) {}

void StageProgress::Begin(StageDisplay* stage) {
    std::lock_guard lock(g_lineLock);
    m_stage.store(stage, std::memory_order_release);
    if (m_out == nullptr)
        return;
    m_lastDraw = m_now();
    DrawLocked(m_out, stage->Line());
}

void StageProgress::End(StageDisplay* stage, StageDisplay* outer) {
    std::lock_guard lock(g_lineLock);
    if (m_stage.load(std::memory_order_relaxed) == stage)
        m_stage.store(outer, std::memory_order_release);
    if (m_out == nullptr)
        return;
    ClearLocked(m_out);
    // A stage inside another gives the line back to the outer one.
    if (outer != nullptr) {
        m_lastDraw = m_now();
        DrawLocked(m_out, outer->Line());
    }
}

void StageProgress::RedrawWhenDue() {
    if (m_out == nullptr || m_stage.load(std::memory_order_relaxed) == nullptr)
        return;
    // A thread that finds another one drawing leaves the redraw to it.
    std::unique_lock lock(g_lineLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    StageDisplay* stage = m_stage.load(std::memory_order_acquire);
    if (stage == nullptr)
        return;
    const Clock::time_point now = m_now();
    if (now - m_lastDraw < m_interval)
        return;
    m_lastDraw = now;
    DrawLocked(m_out, stage->Line());
}

StageDisplay::StageDisplay(const std::shared_ptr<StageProgress>& progress, std::string text, StageCount count,
                           long long total)
    : m_progress(progress.get()), m_text(std::move(text)), m_count(count), m_total(total) {
    if (m_progress == nullptr)
        return;
    m_base = m_count == StageCount::ScansWalked ? m_progress->Walked()
             : m_count == StageCount::ScansRead ? m_progress->Read()
                                                : 0;
    m_outer = m_progress->m_stage.load(std::memory_order_acquire);
    m_progress->Begin(this);
}

StageDisplay::~StageDisplay() {
    if (m_progress != nullptr)
        m_progress->End(this, m_outer);
}

void StageDisplay::Advance(long long done) {
    m_done.store(done, std::memory_order_relaxed);
    if (m_progress != nullptr)
        m_progress->RedrawWhenDue();
}

std::string StageDisplay::Line() const {
    const std::string head = "msnav: " + m_text;
    switch (m_count) {
    case StageCount::None:
        return head + "...";
    case StageCount::ScansWalked: {
        // A stream that names scans again may walk further than the run is long.
        const long long walked = m_progress ? std::min(m_progress->Walked() - m_base, m_total) : 0;
        return head + ": " + GroupedNumber(walked) + " of " + GroupedNumber(m_total) + " scans";
    }
    case StageCount::ScansRead: {
        const long long read = m_progress ? m_progress->Read() - m_base : 0;
        return head + ": " + GroupedNumber(read) + (read == 1 ? " scan read" : " scans read");
    }
    case StageCount::Pages: {
        const long long pages = m_done.load(std::memory_order_relaxed);
        return head + ": " + GroupedNumber(pages) + (pages == 1 ? " page" : " pages");
    }
    case StageCount::Items:
        return head + ": " + GroupedNumber(m_done.load(std::memory_order_relaxed)) + " of " +
               GroupedNumber(m_total) + " spectra";
    }
    return head;
}

} // namespace msnav::session
