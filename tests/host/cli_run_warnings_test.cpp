// A run with a damaged scan: each command that read it prints one warning line for the scan on
// standard error (run, scan number, id, reason) and exits 0 with its usual output; --strict makes the
// same run an error (exit 1, no output written). A sound run prints no warning.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// SmallRun with one character of scan 6's m/z array outside the base64 alphabet.
std::string DamagedRun(const std::string& dir) {
    std::string doc = ReadAll(SmallRun());
    const std::size_t at = doc.find("<binary>", doc.find("scan=6\"")) + 8;
    doc[at] = '-';
    const std::string path = dir + "/damaged run.mzML";
    std::ofstream(path, std::ios::binary) << doc;
    return path;
}

} // namespace

TEST(HostRunWarnings, EveryCommandThatReadsADamagedScanSaysSoAndStrictMakesItAnError) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("run warnings");
    const std::string damaged = DamagedRun(dir);
    const std::string warning =
        "msnav: warning: run '" + damaged +
        "', scan 6 (controllerType=0 controllerNumber=1 scan=6): the m/z array is not "
        "valid base64\n";
    const std::string strictError =
        "msnav: run '" + damaged + "' has damaged or incomplete scans (--strict)\n";
    const std::string out = dir + "/out.mzML";
    const std::string library = dir + "/out.mgf";
    struct Case {
        std::vector<std::string> args;
        bool readsScan6;    // the command decodes scan 6's peaks
        std::string output; // a file the command writes, "" for standard output
    };
    const Case cases[] = {
        {{"spectrum", damaged, "Total composite spectrum for 445.12"}, true, ""},
        {{"spectrum", damaged, "Average spectrum MS2 445.12 (2-10)", "--backend", "reference"}, true, ""},
        {{"export", damaged, "Total composite spectrum for 445.12", "-o", out}, true, out},
        // Written record by record: --strict still leaves no file.
        {{"export", damaged, "--all", "-o", library}, true, library},
        {{"spectrum", damaged, "Average spectrum MS3 445.12,300.10 (3-7)"}, false, ""},
        {{"filters", damaged}, false, ""},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            std::vector<std::string> args = c.args;
            if (strict)
                args.push_back("--strict");
            SCOPED_TRACE(args[0] + " " + args.back());
            if (!c.output.empty())
                fs::remove(c.output);
            ProcessResult r = RunMsnav(args);
            EXPECT_FALSE(r.crashed());
            if (!c.readsScan6) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                continue;
            }
            if (strict) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, warning + strictError);
                EXPECT_EQ(r.out, "");
                if (!c.output.empty()) {
                    EXPECT_FALSE(fs::exists(c.output));
                }
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, warning);
                if (c.output.empty()) {
                    EXPECT_NE(r.out, "");
                } else {
                    EXPECT_TRUE(fs::exists(c.output));
                }
            }
        }
    }
}

TEST(HostRunWarnings, ASoundRunPrintsNoWarningEvenWhenStrict) {
    REQUIRE_MSNAV();
    ProcessResult r = RunMsnav({"spectrum", SmallRun(), "Total composite spectrum for 445.12", "--strict"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(HostRunWarnings, AScanLargerThanTheMemoryBudgetIsReportedAndTheBudgetCanBeRaised) {
    REQUIRE_MSNAV();
    // Scan 2 declares three thousand million peaks: far more than 64 MB can hold.
    const std::string dir = OutputDir("run budget");
    std::string doc = ReadAll(SmallRun());
    const std::string from = "defaultArrayLength=\"3\"";
    const std::size_t at = doc.find(from, doc.find("scan=2\""));
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, from.size(), "defaultArrayLength=\"3000000000\"");
    const std::string path = dir + "/large.mzML";
    std::ofstream(path, std::ios::binary) << doc;
    ProcessResult r =
        RunMsnav({"spectrum", path, "Total composite spectrum for 445.12", "--memory-budget", "64"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("scan 2 (controllerType=0 controllerNumber=1 scan=2): the arrays' 3000000000 values "
                         "would take"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("more than the memory budget of 64 MB"), std::string::npos) << r.err;
    ProcessResult bad =
        RunMsnav({"spectrum", path, "Total composite spectrum for 445.12", "--memory-budget", "x"});
    EXPECT_EQ(bad.status, 2);
}

TEST(HostRunWarnings, SeveralDamagedScansAreListedInScanOrderOneLineEach) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("run warnings order");
    std::string doc = ReadAll(SmallRun());
    // Scans 10 and 2 damaged: listed by number whatever order the engine reads them in.
    for (const char* scan : {"scan=10\"", "scan=2\""})
        doc[doc.find("<binary>", doc.find(scan)) + 8] = '-';
    const std::string path = dir + "/two damaged.mzML";
    std::ofstream(path, std::ios::binary) << doc;
    ProcessResult r = RunMsnav({"spectrum", path, "Average spectrum MS2 445.12 (2-10)"});
    EXPECT_EQ(r.status, 0);
    const std::string line = "msnav: warning: run '" + path + "', scan ";
    const std::string id = " (controllerType=0 controllerNumber=1 scan=";
    EXPECT_EQ(r.err, line + "2" + id + "2): the m/z array is not valid base64\n" + line + "10" + id +
                         "10): the m/z array is not valid base64\n");
}
