// Runs the built msnav program and captures what it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

#ifndef MSNAV_EXE
#error "MSNAV_EXE must name the program under test"
#endif

// Fails the test, with the path it looked at, when the program under test is missing or cannot be run:
// a broken build must not pass as a test that had nothing to do.
#define REQUIRE_MSNAV()                                                                                      \
    ASSERT_TRUE(hosttest::MsnavIsRunnable())                                                                 \
        << "the program under test is missing or not executable: " << hosttest::MsnavPath()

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

// msnav run as RunMsnav runs it, expected to exit 0 and to print nothing on standard error: the test
// fails otherwise, showing what it said there.
ProcessResult Succeeds(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});
// The same where standard error may say something (warnings, say).
ProcessResult ExitsZero(const std::vector<std::string>& args);

// The path of the program under test, and whether it is there to be run.
std::string MsnavPath();
bool MsnavIsRunnable();

} // namespace hosttest
