// Helpers of the tests that write under faults in child processes: waiting for a child, reading a
// target back, and listing what else a write left in its folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace faulttest {

// The child's exit code, or 128 + the signal that ended it (as a shell reports it).
inline int WaitForChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the folder's entries other than target (temporary files a write left behind).
inline std::vector<std::string> OtherEntries(const std::filesystem::path& dir,
                                             const std::filesystem::path& target) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path() != target)
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace faulttest
