// Runs named by paths that are not files: msnav says what they are in one line and exits 1, without
// waiting on a pipe that no program writes to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;

TEST(HostSpecialRuns, PipesAndDevicesAreRefusedSayingWhatTheyAre) {
    REQUIRE_MSNAV();
    const std::string pipe = OutputDir("special runs") + "/run.mzML";
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string tail = ", not a regular file (runs are read from files only)\n";
    struct Case {
        std::string path;
        std::string what;
    };
    for (const Case& c : {Case{pipe, "a named pipe"}, Case{"/dev/zero", "a character device"}}) {
        for (const char* command : {"tree", "filters"}) {
            SCOPED_TRACE(std::string(command) + " " + c.path);
            ProcessResult r = RunMsnav({command, c.path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "msnav: cannot read run '" + c.path + "': the run is " + c.what + tail);
        }
    }
    std::filesystem::remove(pipe);
}
