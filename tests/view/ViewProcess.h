// A running `msnav view`: started with its arguments, its printed address read, ended with SIGTERM.
#pragma once

#include <httplib.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace viewtest {

class ViewProcess {
public:
    // Starts msnav view with args (the runs and options) and waits (up to ten seconds) for the address it
    // prints. Throws std::runtime_error, with what the program said, when it ends or prints none.
    // PATH, when given, replaces the program's search path.
    explicit ViewProcess(const std::vector<std::string>& args, const std::string& path = "");
    ~ViewProcess();
    ViewProcess(const ViewProcess&) = delete;
    ViewProcess& operator=(const ViewProcess&) = delete;

    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    httplib::Client Client() const;
    // Waits (up to thirty seconds) until no run is being opened any more.
    void WaitUntilOpen() const;
    // Sends SIGTERM and returns the exit status (128 + signal when killed by one).
    int Stop();
    // What the program printed so far (up to its address, and what WaitToSay read).
    const std::string& Said() const { return m_said; }
    // Reads what the program prints until text appears (true) or five seconds passed (false).
    bool WaitToSay(const std::string& text);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_said; // what the program printed up to its address
    std::string m_host;
    int m_port = 0;
};

// The whole standard output and error and the status of msnav run with args to its end.
struct Finished {
    int status = -1;
    std::string output;
};
Finished RunToEnd(const std::vector<std::string>& args);

std::string SampleRun();

} // namespace viewtest
