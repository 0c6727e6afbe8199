// Progress while a large run is read: on a terminal only, and cleared before anything else is printed.
#include <filesystem>
#include <gtest/gtest.h>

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
