// msnav --backend: both readers give the same tree and filters; another name is a usage error.
#include <gtest/gtest.h>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;

TEST(HostBackend, BothReadersGiveTheSameOutput) {
    REQUIRE_MSNAV();
    for (const char* command : {"tree", "filters"}) {
        ProcessResult fast = RunMsnav({command, "--backend", "fast", SampleRun()});
        ProcessResult reference = RunMsnav({command, SampleRun(), "--backend", "reference"});
        EXPECT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(reference.status, 0) << reference.err;
        EXPECT_FALSE(fast.out.empty());
        EXPECT_EQ(fast.out, reference.out) << command;
    }
    ProcessResult bad = RunMsnav({"tree", "--backend", "slow", SampleRun()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--backend"), std::string::npos) << bad.err;
}
