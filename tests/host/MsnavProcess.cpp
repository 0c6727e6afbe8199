/*
 * Starts msnav as a child process with a controlled environment and collects its standard output
 * and standard error separately. RunMsnav does the work: it sets up the channels, forks, reads
 * both streams until each has ended, and only then waits for the exit status. Succeeds and
 * ExitsZero add test expectations on top of its result.
 */
#include "MsnavProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hosttest {

std::string MsnavPath() {
    return MSNAV_EXE;
}

bool MsnavIsRunnable() {
    return ::access(MsnavPath().c_str(), X_OK) == 0;
}

namespace {

// LC_ALL is set before the changes are applied, so a test can still override or remove it. As an
// empty value erases the name, a variable cannot be passed on as empty.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    env["LC_ALL"] = "C";
    for (const auto& [name, value] : changes) {
        if (value.empty())
            env.erase(name);
        else
            env[name] = value;
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : env)
        list.push_back(name + "=" + value);
    return list;
}

// The pointers refer to the strings' own storage: texts must outlive them and stay unmodified.
// execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProcessResult RunMsnav(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       bool stderrTerminal) {
    // Status stays -1 if a channel cannot be set up, so a check for any real exit status fails.
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0)
        return result;
    int errParent = -1, errChild = -1;
    if (stderrTerminal) {
        if (::openpty(&errParent, &errChild, nullptr, nullptr, nullptr) != 0)
            return result;
    } else {
        if (::pipe(errPipe) != 0)
            return result;
        errParent = errPipe[0];
        errChild = errPipe[1];
    }

    std::vector<std::string> argv = {MsnavPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = Environment(env);
    std::vector<char*> argPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errChild, STDERR_FILENO);
        // With /dev/null as standard input, a read gets end of file instead of waiting for the
        // tester's keyboard.
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        ::close(errParent);
        ::close(errChild);
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errChild);

    // The parent's write ends are closed by now, otherwise end of file would never arrive. Polling
    // both streams keeps the child from blocking on one full pipe while the parent waits on the
    // other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errParent, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed writer may raise only POLLHUP, and the
            // read below then finds the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue; // interrupted: the rest is still there to read
            if (n > 0) {
                sinks[i]->append(buffer, (std::size_t)n);
            } else { // end of file, or EIO on a pseudo-terminal whose other side closed
                ::close(fds[i].fd);
                // poll skips entries with a negative descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A segmentation fault, signal 11, gives 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult ExitsZero(const std::vector<std::string>& args) {
    ProcessResult r = RunMsnav(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

ProcessResult Succeeds(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    ProcessResult r = RunMsnav(args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

} // namespace hosttest
