// Runs the built msnav program and captures what it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

// Fails the test when the program is not part of the build: a test of the program that cannot run is
// a failure, not a pass.
#ifdef MSNAV_EXE
#define REQUIRE_MSNAV() (void)0
#else
#define REQUIRE_MSNAV() GTEST_FAIL() << "msnav is not built"
#endif

namespace hosttest {

struct ProcessResult {
    int status = -1; // exit status; 128 + signal number when the program was killed
    std::string out; // standard output
    std::string err; // standard error
    bool crashed() const { return status >= 128; }
};

// Runs msnav with args. The environment is the test's own with LC_ALL=C and the changes in env (an
// empty value removes a variable). With a terminal, standard error is a pseudo-terminal.
ProcessResult RunMsnav(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}, bool stderrTerminal = false);

// The path of the program under test.
std::string MsnavPath();

} // namespace hosttest
