/*
 * Runs the msnav program as a child process and lets tests talk to it over HTTP or read what it
 * prints. A ViewProcess starts the view command, waits until the output names the address, and
 * then hands out clients for it; output read so far is kept, so later waits search it first. Stop
 * ends the child and collects its exit status, and the destructor calls it too. RunToEnd serves
 * commands that should finish by themselves.
 */
#include "ViewProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef MSNAV_EXE
#error "MSNAV_EXE must name the msnav program under test"
#endif

namespace viewtest {
namespace {

// Starts msnav with args, its standard output and error into one pipe; returns the pipe's read end.
pid_t Spawn(const std::vector<std::string>& args, int& readEnd, const std::string& path = "") {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The return value is the child's pid; the pipe's read end comes back through readEnd. The
    // caller must close that end and wait for the pid, or the child stays a zombie.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // Changes PATH for the child alone. The program itself is started by its full name, so
        // this affects only what msnav looks up later.
        if (!path.empty())
            ::setenv("PATH", path.c_str(), 1);
        std::vector<std::string> all = {MSNAV_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, which must not change before execv. That call
        // returns only on failure, and the child then exits with 127.
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(MSNAV_EXE, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so reading gives end of file once the child's copies
    // are closed too.
    readEnd = fds[0];
    return pid;
}

int WaitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as in a shell: 143 for SIGTERM (15).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string SampleRun() {
    return std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML";
}

ViewProcess::ViewProcess(const std::vector<std::string>& args, const std::string& path) {
    std::vector<std::string> command = {"view"};
    command.insert(command.end(), args.begin(), args.end());
    m_pid = Spawn(command, m_out, path);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The closing slash guards against a port cut in two by a read: if only "80" of 8080 has
    // arrived, nothing matches yet.
    const std::regex address(R"(at http://([^/\s]+):(\d+)/)");
    std::smatch match;
    while (!std::regex_search(said, match, address)) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
        pollfd p{m_out, POLLIN, 0};
        char buffer[512];
        // Waits no longer than the time left until the deadline. A timeout, a failed poll and end
        // of file all end up as n <= 0.
        ssize_t n = left > 0 && ::poll(&p, 1, left) > 0 ? ::read(m_out, buffer, sizeof buffer) : 0;
        if (n <= 0) {
            // A constructor that throws gets no destructor call, so the child must be stopped
            // here.
            Stop();
            throw std::runtime_error("msnav view printed no address: " + said);
        }
        said.append(buffer, (std::size_t)n);
    }
    // The match points into said, so said has to stay unchanged until host and port are taken.
    m_said = said;
    m_host = match[1];
    m_port = std::stoi(match[2]);
}

ViewProcess::~ViewProcess() {
    Stop();
}

httplib::Client ViewProcess::Client() const {
    httplib::Client client(m_host, m_port);
    client.set_read_timeout(60, 0);
    return client;
}

// Returns true at once if the text was already read, even along with the address. False means five
// seconds passed or the output ended.
bool ViewProcess::WaitToSay(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_said.find(text) == std::string::npos) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
        pollfd p{m_out, POLLIN, 0};
        char buffer[512];
        ssize_t n = left > 0 && ::poll(&p, 1, left) > 0 ? ::read(m_out, buffer, sizeof buffer) : 0;
        if (n <= 0)
            return false;
        m_said.append(buffer, (std::size_t)n);
    }
    return true;
}

void ViewProcess::WaitUntilOpen() const {
    httplib::Client client = Client();
    // 600 tries 50 ms apart make thirty seconds, plus the time of the requests. A request that
    // fails counts as not ready and is tried again.
    for (int i = 0; i < 600; ++i) {
        httplib::Result runs = client.Get("/api/runs");
        if (runs && runs->status == 200 && runs->body.find("\"opening\"") == std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the runs were still being opened after thirty seconds");
}

int ViewProcess::Stop() {
    // Makes a second call harmless, and keeps kill from getting 0 or -1, which would signal a
    // whole group of processes.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    // Blocks until the child has ended. The pipe is closed only afterwards, so the child can still
    // print while shutting down.
    int status = WaitStatus(m_pid);
    m_pid = -1;
    ::close(m_out);
    m_out = -1;
    return status;
}

Finished RunToEnd(const std::vector<std::string>& args) {
    Finished finished;
    int out = -1;
    pid_t pid = Spawn(args, out);
    char buffer[512];
    // A program that should have ended at once but serves is stopped after a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
        pollfd p{out, POLLIN, 0};
        // The deadline covers the whole run, not each read. A killed program returns status 137
        // (128 + 9), with a note at the end of its output.
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            ::kill(pid, SIGKILL);
            finished.output += "\n[still running after 20 s: killed]";
            break;
        }
        ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        finished.output.append(buffer, (std::size_t)n);
    }
    ::close(out);
    finished.status = WaitStatus(pid);
    return finished;
}

} // namespace viewtest
