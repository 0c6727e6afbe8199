// Writing a one-scan file under faults: a folder the process may not write, a file-size limit (the
// process's view of a full disk) and the process killed while it writes. Each leaves at the target
// either the complete new file or the previous file untouched, never a partial one, and a failure is
// reported. The faults are made in child processes, so that limits and signals stay there.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/fixtures/RunBuilder.h"
#include "tests/rawfile/write_test_support.h"
#include "tests/support/FaultSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrevious = "the previous file, which a failed write must leave as it is\n";

// A fresh folder with a previous file at the target.
struct Folder : faulttest::FolderWithPrevious {
    explicit Folder(const char* name) : FolderWithPrevious(fixtures::TempPath(name), kPrevious) {}
};

rawtest::OneScan ScanOf(int peaks) {
    rawtest::OneScan scan;
    scan.peaks.clear();
    for (int i = 0; i < peaks; ++i)
        scan.peaks.push_back({100.0 + 0.001 * i, 1.0 + i % 97});
    return scan;
}

// Runs body in a child process and gives its exit status (-signal when a signal ended it).
template <class Body> int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// 0 when the write failed and said why; 1 when it claimed success; 2 when it failed silently.
int WriteExpectingFailure(const fs::path& target, int peaks) {
    auto* file = new CRawfile(CString(target.string().c_str()), 1);
    if (file->GetOpenError() != 0) {
        const bool said = !file->GetOpenErrorText().IsEmpty();
        delete file;
        return said ? 0 : 2;
    }
    delete file;
    const rawtest::ExportResult result = rawtest::Export(target.string(), ScanOf(peaks));
    return result.finished ? 1 : 0;
}

int PeaksOf(const fs::path& path) {
    CRawfile raw(CString(path.string().c_str()), 0);
    if (raw.GetOpenError() != 0 || raw.GetVirtualMS() == nullptr)
        return -1;
    std::unique_ptr<CRawScan> scan(raw.GetVirtualMS()->GetScan(1200));
    return scan ? scan->GetNumPeaks() : -1;
}

} // namespace

// As root every folder is writable, so the child gives up root first; the folder is then read-only to it.
TEST(FaultWrite, AnUnwritableFolderIsReportedAndLeavesThePreviousFile) {
    Folder folder("fault-unwritable");
    fs::permissions(folder.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int status = InChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        return WriteExpectingFailure(folder.target, 10);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rawtest::ReadText(folder.target.string()), kPrevious);
    EXPECT_TRUE(folder.Others().empty());
}

// A file-size limit below the file's size: the write fails with EFBIG, as on a full disk.
TEST(FaultWrite, AFullDiskIsReportedAndLeavesThePreviousFile) {
    Folder folder("fault-full");
    const int status = InChild([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        return WriteExpectingFailure(folder.target, 20000);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rawtest::ReadText(folder.target.string()), kPrevious);
    EXPECT_TRUE(folder.Others().empty()) << folder.Others().front();
}

// The writer killed at moments spread over building, writing, flushing and renaming the file: the
// moments are fractions of the time one whole write takes. The target is the previous file or the
// whole new one; only a hidden temporary file of the writer may stay behind.
TEST(FaultWrite, AKilledWriterLeavesThePreviousOrTheCompleteFile) {
    constexpr int kPeaks = 400000;
    const auto writeOnce = [](const fs::path& target) {
        const pid_t pid = fork();
        if (pid == 0) {
            const rawtest::ExportResult result = rawtest::Export(target.string(), ScanOf(kPeaks));
            _exit(result.finished ? 0 : 1);
        }
        return pid;
    };
    std::chrono::duration<double, std::milli> whole{};
    {
        Folder folder("fault-unkilled");
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        waitpid(writeOnce(folder.target), &status, 0);
        whole = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(PeaksOf(folder.target), kPeaks);
    }
    int previous = 0, complete = 0, leftovers = 0;
    for (double fraction : {0.0, 0.3, 0.5, 0.7, 0.8, 0.85, 0.9, 0.93, 0.96, 0.98, 0.99, 1.0, 1.02}) {
        Folder folder("fault-killed");
        const pid_t pid = writeOnce(folder.target);
        std::this_thread::sleep_for(whole * fraction);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string text = rawtest::ReadText(folder.target.string());
        if (text == kPrevious) {
            ++previous;
        } else {
            EXPECT_EQ(PeaksOf(folder.target), kPeaks) << "killed at " << fraction << " of the write";
            ++complete;
        }
        leftovers += (int)folder.Others().size();
        for (const std::string& name : folder.Others())
            EXPECT_TRUE(faulttest::IsWritersTemporary(name)) << name;
    }
    // Killed the moment its temporary file shows up, that is while it writes or flushes the file.
    int duringWrite = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Folder folder("fault-killed-writing");
        const pid_t pid = writeOnce(folder.target);
        const auto give_up = std::chrono::steady_clock::now() + whole * 3;
        while (folder.Others().empty() && std::chrono::steady_clock::now() < give_up) {
        }
        duringWrite += !folder.Others().empty();
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (rawtest::ReadText(folder.target.string()) == kPrevious)
            ++previous;
        else
            EXPECT_EQ(PeaksOf(folder.target), kPeaks) << "killed while writing";
        leftovers += (int)folder.Others().size();
    }
    RecordProperty("killedWhileWriting", duringWrite);
    RecordProperty("wholeWriteMs", (int)whole.count());
    RecordProperty("previous", previous);
    RecordProperty("complete", complete);
    RecordProperty("temporaryFilesLeft", leftovers);
    EXPECT_GT(previous, 0);
}
