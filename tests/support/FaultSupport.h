// Helpers of the tests that write under faults in child processes: waiting for a child, a folder with
// a previous file at the target, and what else a write left in that folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

#include "tests/support/Files.h"

namespace faulttest {

// The child's exit code, or 128 + the signal that ended it (as a shell reports it).
inline int WaitForChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using msnavtest::ReadWholeFile;

// The names of the folder's entries other than target (temporary files a write left behind).
inline std::vector<std::string> OtherEntries(const std::filesystem::path& dir,
                                             const std::filesystem::path& target) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path() != target)
            names.push_back(entry.path().filename().string());
    return names;
}

// Whether a name left in the target's folder is one the atomic-file writer makes on the way (a hidden
// file or private folder under a short random name, whatever the target is called).
inline bool IsWritersTemporary(const std::string& name) {
    const std::string prefix = ".msnav-";
    return name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 10;
}

// A fresh folder with a previous file at its target, removed with what it holds when the test ends.
struct FolderWithPrevious {
    std::filesystem::path dir;
    std::filesystem::path target;
    FolderWithPrevious(const std::filesystem::path& folder, const char* previous) : dir(folder) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        target = dir / "composite.mzML";
        std::ofstream(target) << previous;
    }
    ~FolderWithPrevious() {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    FolderWithPrevious(const FolderWithPrevious&) = delete;
    FolderWithPrevious& operator=(const FolderWithPrevious&) = delete;
    std::vector<std::string> Others() const { return OtherEntries(dir, target); }
};

} // namespace faulttest
