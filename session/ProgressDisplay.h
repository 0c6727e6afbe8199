// Progress lines on a terminal: "msnav: reading NAME: 45% (4500 of 10000 spectra)" while a run is
// read, then one line per later stage ("msnav: discovering experiments in NAME: 120,000 of 200,000
// scans"), each redrawn in place and cleared when its stage ends. Only one line is ever drawn; whatever
// else goes to standard error (a warning, an error) clears it first with ClearProgressLine().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace msnav::session {

// The environment variable that sets the least time between two redraws of a stage line, in
// milliseconds (default 100; 0 redraws at every count, which the tests use to see the counts move).
inline constexpr const char* kProgressRedrawVariable = "MSNAV_PROGRESS_REDRAW_MS";

// Clears the progress line if one is drawn, so that the next message starts on a clean line.
void ClearProgressLine();

// 1234567 as "1,234,567".
std::string GroupedNumber(long long value);

class ProgressDisplay {
public:
    // Runs of fewer spectra than this open too quickly for an indicator to help.
    static constexpr long kMinimumSpectra = 2000;

    ProgressDisplay(std::FILE* out, std::string name) : m_out(out), m_name(std::move(name)) {}
    ~ProgressDisplay() { Finish(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Redraws the line when the whole percentage changed.
    void Update(long done, long total);
    // Clears the line if one was drawn.
    void Finish();

private:
    std::FILE* m_out;
    std::string m_name;
    int m_lastPercent = -1;
    bool m_shown = false;
};

class StageDisplay;

// What the stages after reading draw on, one for each open run: the terminal (or nothing), the counts
// the run's watching stream keeps and the throttle of redraws. The stream may count from any thread;
// a line is drawn by one thread at a time.
class StageProgress {
public:
    using Clock = std::chrono::steady_clock;

    // out null shows nothing. The interval defaults to the environment's (see kProgressRedrawVariable);
    // now is the clock, replaceable for tests.
    explicit StageProgress(std::FILE* out);
    StageProgress(std::FILE* out, Clock::duration interval, std::function<Clock::time_point()> now);
    StageProgress(const StageProgress&) = delete;
    StageProgress& operator=(const StageProgress&) = delete;

    std::FILE* Out() const { return m_out; }

    // A step of the walk over the run's scans (the engine asking for the next scan). The clock is
    // looked at every 64 steps only: a step costs a few nanoseconds.
    void ScanWalked() {
        if ((m_walked.fetch_add(1, std::memory_order_relaxed) & 63) == 63)
            RedrawWhenDue();
    }
    // A scan read with its peaks, which takes far longer than a look at the clock.
    void ScanRead() {
        m_read.fetch_add(1, std::memory_order_relaxed);
        RedrawWhenDue();
    }
    long long Walked() const { return m_walked.load(std::memory_order_relaxed); }
    long long Read() const { return m_read.load(std::memory_order_relaxed); }

private:
    friend class StageDisplay;
    void Begin(StageDisplay* stage);
    void End(StageDisplay* stage, StageDisplay* outer);
    void RedrawWhenDue();

    std::FILE* m_out;
    Clock::duration m_interval;
    std::function<Clock::time_point()> m_now;
    std::atomic<long long> m_walked{0};
    std::atomic<long long> m_read{0};
    std::atomic<StageDisplay*> m_stage{nullptr};
    std::mutex m_drawing;
    Clock::time_point m_lastDraw{};
};

// What a stage line counts after its text.
enum class StageCount {
    None,        // "msnav: filling the tree of NAME..."
    ScansWalked, // "msnav: discovering experiments in NAME: 120,000 of 200,000 scans"
    ScansRead,   // "msnav: summing spectra of NAME: 3,120 scans read"
    Items,       // "msnav: exporting the composites of NAME: 12 of 40 spectra" (Advance)
    Pages,       // "msnav: printing the tree of NAME: 1,200 pages" (Advance)
};

// The line of one stage: drawn when the stage starts, redrawn (throttled) as its count moves, cleared
// when it ends, also when it ends by an exception. A null progress shows nothing.
class StageDisplay {
public:
    StageDisplay(const std::shared_ptr<StageProgress>& progress, std::string text,
                 StageCount count = StageCount::None, long long total = 0);
    ~StageDisplay();
    StageDisplay(const StageDisplay&) = delete;
    StageDisplay& operator=(const StageDisplay&) = delete;

    // For StageCount::Items: done of the total are finished.
    void Advance(long long done);

    // The line as drawn now, without the leading "\r" and the trailing clearing sequence.
    std::string Line() const;

private:
    StageProgress* m_progress;
    std::string m_text;
    StageCount m_count;
    long long m_total;
    long long m_base = 0;            // the stream's count when the stage began
    StageDisplay* m_outer = nullptr; // the stage whose line this one took over, if any
    std::atomic<long long> m_done{0};
};

} // namespace msnav::session
