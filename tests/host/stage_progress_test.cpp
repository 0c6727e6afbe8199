// The stage lines after reading: what each one counts, how often it is redrawn, and that every line is
// cleared when its stage ends, however it ends.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include "session/ProgressDisplay.h"

using namespace msnav::session;
using namespace std::chrono_literals;

namespace {

// What the lines wrote, on a stream in memory, with a clock the test moves.
class Terminal {
public:
    Terminal() : m_out(open_memstream(&m_buffer, &m_size)) {}
    ~Terminal() {
        std::fclose(m_out);
        std::free(m_buffer);
    }
    std::shared_ptr<StageProgress> Progress(StageProgress::Clock::duration interval = 100ms) {
        return std::make_shared<StageProgress>(m_out, interval, [this] { return m_now; });
    }
    void Wait(StageProgress::Clock::duration time) { m_now += time; }
    std::string Text() {
        std::fflush(m_out);
        return std::string(m_buffer, m_size);
    }
    // The lines drawn, in order, without "\r" and the clearing sequence; a clear is an empty line.
    std::vector<std::string> Draws() {
        std::vector<std::string> draws;
        const std::string text = Text();
        for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) {
            const std::size_t end = text.find("\033[K", at);
            draws.push_back(text.substr(at + 1, end - at - 1));
            at = end;
        }
        return draws;
    }
    std::FILE* Out() const { return m_out; }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_out;
    StageProgress::Clock::time_point m_now{};
};

using Draws = std::vector<std::string>;

} // namespace

TEST(HostStageProgress, NumbersAreGroupedByThousands) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {60582, "60,582"},
        {200000, "200,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GroupedNumber(value), text) << value;
}

// Each kind of stage line, drawn at its start, redrawn with its count once the interval has passed and
// cleared at its end.
TEST(HostStageProgress, EachStageShowsItsCount) {
    Terminal terminal;
    auto progress = terminal.Progress();
    // Counts from before a stage are not the stage's own.
    for (int i = 0; i < 640; ++i)
        progress->ScanWalked();
    progress->ScanRead();
    {
        StageDisplay stage(progress, "discovering experiments in run.mzML", StageCount::ScansWalked, 200000);
        for (int i = 0; i < 1280; ++i)
            progress->ScanWalked();
        terminal.Wait(100ms);
        for (int i = 0; i < 64; ++i)
            progress->ScanWalked();
    }
    { StageDisplay stage(progress, "filling the tree of run.mzML with 4 experiments"); }
    {
        StageDisplay stage(progress, "summing spectra of run.mzML", StageCount::ScansRead);
        terminal.Wait(100ms);
        progress->ScanRead();
        terminal.Wait(100ms);
        progress->ScanRead();
    }
    {
        StageDisplay stage(progress, "exporting the composites of run.mzML", StageCount::Items, 1200);
        terminal.Wait(150ms);
        stage.Advance(1100);
    }
    EXPECT_EQ(terminal.Draws(), (Draws{
                                    "msnav: discovering experiments in run.mzML: 0 of 200,000 scans",
                                    "msnav: discovering experiments in run.mzML: 1,344 of 200,000 scans",
                                    "",
                                    "msnav: filling the tree of run.mzML with 4 experiments...",
                                    "",
                                    "msnav: summing spectra of run.mzML: 0 scans read",
                                    "msnav: summing spectra of run.mzML: 1 scan read",
                                    "msnav: summing spectra of run.mzML: 2 scans read",
                                    "",
                                    "msnav: exporting the composites of run.mzML: 0 of 1,200 spectra",
                                    "msnav: exporting the composites of run.mzML: 1,100 of 1,200 spectra",
                                    "",
                                }));
}

// However fast the counts come, a line is redrawn at most once an interval; a walk that goes further
// than the run is long (a stream naming scans again) shows the run's length.
TEST(HostStageProgress, RedrawsAreThrottledAndCountsStayWithinTheTotal) {
    Terminal terminal;
    auto progress = terminal.Progress();
    {
        StageDisplay stage(progress, "discovering experiments in run.mzML", StageCount::ScansWalked, 1000);
        for (int i = 0; i < 100000; ++i)
            progress->ScanWalked();
        terminal.Wait(99ms);
        for (int i = 0; i < 100000; ++i)
            progress->ScanWalked();
        EXPECT_EQ(terminal.Draws().size(), 1u);
        terminal.Wait(1ms);
        for (int i = 0; i < 64; ++i)
            progress->ScanWalked();
        EXPECT_EQ(terminal.Draws().back(),
                  "msnav: discovering experiments in run.mzML: 1,000 of 1,000 scans");
        EXPECT_EQ(terminal.Draws().size(), 2u);
        for (int i = 0; i < 1000; ++i)
            progress->ScanRead();
        EXPECT_EQ(terminal.Draws().size(), 2u);
    }
    EXPECT_EQ(terminal.Draws().size(), 3u);
}

// A stage inside another gives the line back when it ends; a stage left by an exception clears its
// line; a line is cleared once, and clearing when none is drawn writes nothing.
TEST(HostStageProgress, EveryLineIsClearedAtItsStagesEnd) {
    Terminal terminal;
    auto progress = terminal.Progress();
    {
        StageDisplay outer(progress, "exporting the composites of run.mzML", StageCount::Items, 2);
        outer.Advance(1);
        {
            StageDisplay inner(progress, "summing spectra of run.mzML", StageCount::ScansRead);
            progress->ScanRead();
        }
    }
    EXPECT_THROW(
        {
            StageDisplay stage(progress, "filling the tree of run.mzML with 4 experiments");
            throw std::runtime_error("half way");
        },
        std::runtime_error);
    EXPECT_EQ(terminal.Draws(), (Draws{
                                    "msnav: exporting the composites of run.mzML: 0 of 2 spectra",
                                    "msnav: summing spectra of run.mzML: 0 scans read",
                                    "",
                                    "msnav: exporting the composites of run.mzML: 1 of 2 spectra",
                                    "",
                                    "msnav: filling the tree of run.mzML with 4 experiments...",
                                    "",
                                }));
    const std::size_t before = terminal.Text().size();
    ClearProgressLine();
    EXPECT_EQ(terminal.Text().size(), before);

    // A line still drawn when a message is due is cleared by the message's writer.
    auto stage =
        std::make_unique<StageDisplay>(progress, "summing spectra of run.mzML", StageCount::ScansRead);
    ClearProgressLine();
    EXPECT_EQ(terminal.Text().substr(terminal.Text().size() - 4), "\r\033[K");
    const std::size_t cleared = terminal.Text().size();
    stage.reset();
    EXPECT_EQ(terminal.Text().size(), cleared) << "the line was cleared twice";
}

// No terminal, no line: a null progress, or one on no stream, draws nothing and counts as usual.
TEST(HostStageProgress, WithoutATerminalNothingIsDrawn) {
    Terminal terminal;
    {
        StageDisplay stage(nullptr, "discovering experiments in run.mzML", StageCount::ScansWalked, 10);
        stage.Advance(3);
    }
    auto silent = std::make_shared<StageProgress>(nullptr, 0ms, [] { return StageProgress::Clock::now(); });
    {
        StageDisplay stage(silent, "summing spectra of run.mzML", StageCount::ScansRead);
        silent->ScanRead();
    }
    EXPECT_EQ(silent->Read(), 1);
    EXPECT_EQ(terminal.Text(), "");
}

// The run's stream may count on several threads at once: no count is lost, and lines are drawn whole.
TEST(HostStageProgress, CountsFromSeveralThreadsAreAllKept) {
    Terminal terminal;
    auto progress = terminal.Progress(0ms);
    {
        StageDisplay stage(progress, "summing spectra of run.mzML", StageCount::ScansRead);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 2500; ++i)
                    progress->ScanRead();
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(progress->Read(), 10000);
    for (const std::string& draw : terminal.Draws())
        EXPECT_TRUE(draw.empty() || draw.rfind("msnav: summing spectra of run.mzML: ", 0) == 0) << draw;
}

// Ctrl-C while a stage line is drawn on a terminal: the line is cleared and the program still ends by
// the signal, as it would have without the line.
TEST(HostStageProgressDeathTest, AnInterruptClearsTheLineFirst) {
    // The child is forked, not started again: it draws on the pseudo-terminal opened here.
    GTEST_FLAG_SET(death_test_style, "fast");
    int parent = -1, child = -1;
    ASSERT_EQ(::openpty(&parent, &child, nullptr, nullptr, nullptr), 0);
    EXPECT_EXIT(
        {
            std::FILE* terminal = ::fdopen(child, "w");
            auto progress = std::make_shared<StageProgress>(terminal);
            StageDisplay stage(progress, "discovering experiments in run.mzML", StageCount::ScansWalked, 10);
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    ::close(child);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(parent, buffer, sizeof buffer)) > 0;)
        text.append(buffer, (std::size_t)n);
    ::close(parent);
    EXPECT_EQ(text, "\rmsnav: discovering experiments in run.mzML: 0 of 10 scans\033[K\r\033[K");
}
