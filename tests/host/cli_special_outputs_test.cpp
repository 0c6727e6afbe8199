// Outputs that are not regular files: a named pipe given as -o or --plot is written into, never
// replaced by a file (writers that rename into place are handed a temporary file instead).
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Reads the pipe at path while the command runs; returns what came through.
std::string RunIntoPipe(const std::vector<std::string>& args, const std::string& path, int& status) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK); // opened first, so that the writer never blocks
    std::atomic<bool> done{false};
    std::string data;
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                data.append(buffer, (std::size_t)n);
            else if (done)
                break;
        }
    });
    status = RunMsnav(args).status;
    done = true;
    reader.join();
    ::close(fd);
    return data;
}

} // namespace

TEST(HostSpecialOutputs, NamedPipesAreWrittenIntoAndStayPipes) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("pipes");
    const std::string text = "Composite spectrum MS3 445.12,300.10";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {"out.csv", {"spectrum", SmallRun(), text, "--format", "csv", "-o"}, "mz,intensity,label\n"},
        {"plot.png", {"spectrum", SmallRun(), text, "-o", dir + "/report.txt", "--plot"}, "\x89PNG"},
        {"out.mzML", {"export", SmallRun(), text, "-o"}, "<?xml"},
        {"out.pdf", {"print", SmallRun(), "-o"}, "%PDF-"},
    };
    for (Case& c : cases) {
        std::string pipe = dir + "/" + c.name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        c.args.push_back(pipe);
        int status = -1;
        std::string data = RunIntoPipe(c.args, pipe, status);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(data.substr(0, c.start.size()), c.start) << c.name;
        EXPECT_TRUE(fs::is_fifo(pipe)) << c.name;
    }
}
