// Progress while a large run is read: on a terminal only, and cleared before anything else is printed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "MsnavProcess.h"
#include "tests/fixtures/RunBuilder.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

std::string LargeRun() {
    fixtures::RunSpec run;
    for (int i = 0; i < 2500; ++i) {
        fixtures::ScanSpec scan;
        scan.msOrder = i % 5 == 0 ? 1 : 2;
        scan.time = i * 0.01;
        if (scan.msOrder == 2)
            scan.chain = {400.0 + (i % 5) * 50.0};
        scan.peaks = {{200.0, 10.0}, {300.0, 20.0}};
        run.scans.push_back(scan);
    }
    std::string path = fixtures::TempPath("large run.mzML");
    EXPECT_TRUE(fixtures::WriteRun(run, path));
    return path;
}

} // namespace

TEST(HostProgress, ShownOnATerminalWhileALargeRunIsRead) {
    REQUIRE_MSNAV();
    std::string run = LargeRun();
    ProcessResult plain = RunMsnav({"filters", run});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    ProcessResult terminal = RunMsnav({"filters", run}, {}, true);
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_EQ(terminal.out, plain.out);
    EXPECT_NE(terminal.err.find("\rmsnav: reading " + fs::path(run).filename().string() +
                                ":  40% (1000 of 2500 spectra)\033[K"),
              std::string::npos)
        << terminal.err;
    EXPECT_NE(terminal.err.find("100% (2500 of 2500 spectra)"), std::string::npos) << terminal.err;
    // The line is cleared at the end, so that what follows starts on a clean line.
    ASSERT_GE(terminal.err.size(), 4u);
    EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");
}

// After reading, each later stage shows its own line, in the order the stages run, each cleared before
// the next one is drawn; redirected standard error gets none of them.
TEST(HostProgress, EveryStageShowsItsLineOnATerminal) {
    REQUIRE_MSNAV();
    std::string run = LargeRun();
    std::string name = fs::path(run).filename().string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> stages;
    };
    const Case cases[] = {
        {{"tree", run},
         {"reading " + name, "discovering experiments in " + name, "filling the tree of " + name}},
        {{"filters", run},
         {"reading " + name, "discovering experiments in " + name, "filling the tree of " + name}},
        // The tree is filled once, in the arrangement shown.
        {{"tree", "--by-experiment", run},
         {"reading " + name, "discovering experiments in " + name, "filling the tree of " + name}},
    };
    for (const Case& c : cases) {
        ProcessResult plain = RunMsnav(c.args);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "") << c.args[0];

        ProcessResult terminal = RunMsnav(c.args, {}, true);
        EXPECT_EQ(terminal.status, 0) << terminal.err;
        EXPECT_EQ(terminal.out, plain.out) << c.args[0];
        size_t at = 0;
        for (const std::string& stage : c.stages) {
            size_t found = terminal.err.find("\rmsnav: " + stage, at);
            ASSERT_NE(found, std::string::npos) << c.args[0] << ": " << stage << " in " << terminal.err;
            // Every stage line is cleared before the next stage's line is drawn.
            size_t cleared = terminal.err.find("\r\033[K", found);
            ASSERT_NE(cleared, std::string::npos) << stage;
            at = cleared;
        }
        EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K") << c.args[0];
    }
}

namespace {

// The lines drawn on the terminal, in order, without "\r" and the clearing sequence.
std::vector<std::string> DrawnLines(const std::string& err) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = err.find('\r', at)) != std::string::npos;) {
        const std::size_t end = err.find("\033[K", at);
        if (end == std::string::npos)
            break;
        if (end > at + 1)
            lines.push_back(err.substr(at + 1, end - at - 1));
        at = end;
    }
    return lines;
}

// A large run with composites: MS3 scans under one precursor, so that a total composite sums many scans.
std::string LargeMs3Run() {
    fixtures::RunSpec run;
    for (int i = 0; i < 2400; ++i) {
        fixtures::ScanSpec scan;
        scan.time = i * 0.01;
        scan.msOrder = i % 4 == 0 ? 1 : i % 4 == 1 ? 2 : 3;
        if (scan.msOrder == 2)
            scan.chain = {445.12};
        if (scan.msOrder == 3)
            scan.chain = {445.12, i % 4 == 2 ? 300.10 : 250.20};
        scan.peaks = {{200.0, 10.0}, {300.0, 20.0}};
        run.scans.push_back(scan);
    }
    std::string path = fixtures::TempPath("large ms3 run.mzML");
    EXPECT_TRUE(fixtures::WriteRun(run, path));
    return path;
}

// The number in a drawn line after prefix ("...: 1,344 of 2,400 scans" gives 1344), -1 without one.
long long CountAfter(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0)
        return -1;
    std::string digits;
    for (std::size_t i = prefix.size();
         i < line.size() && (std::isdigit((unsigned char)line[i]) || line[i] == ','); ++i)
        if (line[i] != ',')
            digits += line[i];
    return digits.empty() ? -1 : std::stoll(digits);
}

} // namespace

// Each stage after reading counts its work on its line: the scans the discovery walks of the run's
// scans, the experiments the tree is filled with, the scans a total composite reads, the spectra of a
// library export, the pages printed. With every count drawn (no throttle), the counts start at 0, never
// go back and end at the whole; standard output is the same as without a terminal.
TEST(HostProgress, StageLinesCountTheirWork) {
    REQUIRE_MSNAV();
    const std::string run = LargeMs3Run();
    const std::string name = fs::path(run).filename().string();
    const std::string library = fixtures::TempPath("progress library.mgf");
    const std::string walk = "msnav: discovering experiments in " + name + ": ";
    const std::string fill = "msnav: filling the tree of " + name + " with 3 experiments...";
    const std::string sum = "msnav: summing spectra of " + name + ": ";
    const std::string exported = "msnav: exporting the composites of " + name + ": ";
    const std::string printed = "msnav: printing the tree of " + name + ": ";
    const std::string pages = fixtures::TempPath("progress pages.pdf");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> prefixes;   // the counting stages, in order
        std::vector<long long> lastCounts;   // the count each one ends at (-1: at least the next)
        std::vector<std::string> wholeLines; // lines drawn as they are
    };
    const Case cases[] = {
        {{"tree", run}, {walk}, {2368}, {walk + "0 of 2,400 scans", walk + "64 of 2,400 scans", fill}},
        // The total composite reads each of its 600 scans at least once.
        {{"spectrum", run, "Total composite spectrum for 445.12"},
         {walk, sum},
         {2368, -600},
         {sum + "0 scans read", sum + "1 scan read", fill}},
        {{"export", "--all", "-o", library, run},
         {walk, exported},
         {2368, 3},
         {exported + "0 of 3 spectra", exported + "1 of 3 spectra", exported + "2 of 3 spectra",
          exported + "3 of 3 spectra"}},
        {{"print", "-o", pages, run}, {walk, printed}, {2368, -1}, {printed + "0 pages", printed + "1 page"}},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0];
        ProcessResult plain = RunMsnav(c.args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "") << what;
        ProcessResult terminal = RunMsnav(c.args, {{"MSNAV_PROGRESS_REDRAW_MS", "0"}}, true);
        ASSERT_EQ(terminal.status, 0) << terminal.err;
        EXPECT_EQ(terminal.out, plain.out) << what;
        const std::vector<std::string> lines = DrawnLines(terminal.err);
        for (const std::string& whole : c.wholeLines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), whole), lines.end()) << what << ": " << whole;
        for (std::size_t k = 0; k < c.prefixes.size(); ++k) {
            long long last = -1;
            for (const std::string& line : lines) {
                const long long count = CountAfter(line, c.prefixes[k]);
                if (count < 0)
                    continue;
                EXPECT_GE(count, last) << what << ": a count went back: " << line;
                last = count;
            }
            if (c.lastCounts[k] >= 0)
                EXPECT_EQ(last, c.lastCounts[k]) << what << ": " << c.prefixes[k];
            else
                EXPECT_GE(last, -c.lastCounts[k]) << what << ": " << c.prefixes[k];
        }
        EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K") << what;
    }
    std::remove(library.c_str());
    std::remove(pages.c_str());
}

// A command that fails after its lines were drawn, while reading or after the later stages, clears the
// line first: its message starts on a clean line and nothing is drawn after it.
TEST(HostProgress, AFailureHalfWayLeavesNoLineBehind) {
    REQUIRE_MSNAV();
    const std::string run = LargeMs3Run();
    // The same run cut in the middle of its spectra: reading stops half way.
    const std::string cut = fixtures::TempPath("cut run.mzML");
    {
        std::ifstream in(run, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() / 2);
    }
    struct Case {
        std::vector<std::string> args;
        std::string drawnBefore; // a line drawn before the failure
        std::string message;
    };
    const Case cases[] = {
        // One reader thread: the spectra before the cut are read, and the line drawn, before the cut is met.
        {{"tree", "--threads", "1", cut}, "msnav: reading cut run.mzML", "msnav: cannot read run "},
        {{"spectrum", run, "no such item"}, "msnav: filling the tree of ", "msnav: no item of run "},
    };
    for (const Case& c : cases) {
        ProcessResult terminal = RunMsnav(c.args, {}, true);
        EXPECT_EQ(terminal.status, 1) << terminal.err;
        const std::size_t drawn = terminal.err.find("\r" + c.drawnBefore);
        ASSERT_NE(drawn, std::string::npos) << terminal.err;
        const std::size_t message = terminal.err.find(c.message);
        ASSERT_NE(message, std::string::npos) << terminal.err;
        EXPECT_GT(message, drawn);
        ASSERT_GE(message, 4u);
        EXPECT_EQ(terminal.err.substr(message - 4, 4), "\r\033[K") << terminal.err;
        // The pseudo-terminal ends the message's line with "\r\n"; no redraw follows it.
        EXPECT_EQ(terminal.err.find("\033[K", message), std::string::npos) << terminal.err;
        EXPECT_EQ(terminal.err.substr(terminal.err.size() - 2), "\r\n");
    }
    std::remove(cut.c_str());
}
