// msnav export under faults: a folder the program may not write, a file-size limit (its view of a full
// disk) and the program killed while it writes. The command reports the failure with a message and a
// non-zero exit, and the output path holds the previous file untouched or the complete new one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/host/HostRuns.h"
#include "tests/host/MsnavProcess.h"
#include "tests/support/FaultSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrevious = "the previous export, which a failed export must leave as it is\n";
constexpr const char* kComposite = "Composite spectrum MS3 445.12,300.10";

// The program and its libraries copied where any user can run them: a checkout inside a private folder
// (a home folder of mode 0700) cannot be reached by the user the child turns into. The libraries are
// found beside the program's folder, as in the build tree ($ORIGIN/../lib).
std::string ProgramForAnyUser() {
    static const std::string program = [] {
        const fs::path built = hosttest::MsnavPath();
        const fs::path root = fixtures::TempPath("program for any user");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "lib");
        fs::copy_file(built, root / "bin" / "msnav", fs::copy_options::overwrite_existing);
        for (const auto& entry : fs::directory_iterator(built.parent_path().parent_path() / "lib"))
            fs::copy(entry.path(), root / "lib" / entry.path().filename(),
                     fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
        for (const fs::path& dir : {root, root / "bin", root / "lib"})
            fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        return (root / "bin" / "msnav").string();
    }();
    return program;
}

// Starts msnav export of the small run's composite to target; prepare runs in the child first (limits,
// giving up root). Standard error goes to errPath.
pid_t StartExport(const fs::path& target, const fs::path& errPath, const std::function<bool()>& prepare) {
    const std::string program = ProgramForAnyUser();
    const std::string run = hosttest::SmallRun();
    const pid_t pid = fork();
    if (pid == 0) {
        if (prepare && !prepare())
            _exit(90);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int null = open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0)
            _exit(91);
        dup2(null, 1);
        dup2(err, 2);
        const std::string out = target.string();
        execl(program.c_str(), program.c_str(), "export", run.c_str(), kComposite, "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(92);
    }
    return pid;
}

struct Folder {
    fs::path dir;
    fs::path target;
    fs::path err;
    // Under the temporary directory, which every user reaches (unlike the build folder of a checkout in
    // a private folder).
    explicit Folder(const std::string& name) : dir(Fresh(name)) {
        fs::permissions(dir, fs::perms::all);
        target = dir / "composite.mzML";
        err = Fresh(name + " stderr") / "stderr.txt";
        std::ofstream(target) << kPrevious;
    }
    ~Folder() { fs::permissions(dir, fs::perms::owner_all); }
    static fs::path Fresh(const std::string& name) {
        const fs::path path = fixtures::TempPath(name);
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }
    std::vector<std::string> Others() const { return faulttest::OtherEntries(dir, target); }
    bool HoldsCompleteExport() const {
        CRawfile raw(CString(target.string().c_str()), 0);
        if (raw.GetOpenError() != 0 || raw.GetVirtualMS() == nullptr)
            return false;
        CVirtualMS* stream = raw.GetVirtualMS();
        std::unique_ptr<CRawScan> scan(stream->GetScan(stream->GetRunHeader().RunHeader().nFirstScan));
        return scan && scan->GetNumPeaks() > 0;
    }
};

// The export command exists in this build (it came after the other commands).
bool ExportCommandExists() {
    const hosttest::ProcessResult help = hosttest::RunMsnav({"export", "--help"});
    return help.status == 0 && help.err.find("unknown command") == std::string::npos;
}

#define REQUIRE_EXPORT()                                                                                     \
    REQUIRE_MSNAV();                                                                                         \
    ASSERT_TRUE(ExportCommandExists()) << "msnav export does not run"

} // namespace

TEST(FaultCliExport, AnUnwritableFolderIsReportedAndLeavesThePreviousFile) {
    REQUIRE_EXPORT();
    Folder folder("fault cli unwritable");
    fs::permissions(folder.err.parent_path(), fs::perms::all);
    fs::permissions(hosttest::SmallRun(), fs::perms::all);
    fs::permissions(folder.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int status = faulttest::WaitForChild(StartExport(folder.target, folder.err, [] {
        return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
    }));
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 90) << "the child could not start the program";
    EXPECT_LT(status, 128) << "the program crashed";
    EXPECT_FALSE(faulttest::ReadWholeFile(folder.err).empty());
    EXPECT_EQ(faulttest::ReadWholeFile(folder.target), kPrevious);
    EXPECT_TRUE(folder.Others().empty());
}

TEST(FaultCliExport, AFullDiskIsReportedAndLeavesThePreviousFile) {
    REQUIRE_EXPORT();
    Folder folder("fault cli full");
    // Small enough for the export, large enough for the message on standard error.
    const int status = faulttest::WaitForChild(StartExport(folder.target, folder.err, [] {
        const rlimit limit{2048, 2048};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }));
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 128) << "the program was ended by a signal (SIGXFSZ?)";
    // The message says why, not only that the export failed.
    EXPECT_NE(
        faulttest::ReadWholeFile(folder.err).find("the export failed: cannot write the file: File too large"),
        std::string::npos)
        << faulttest::ReadWholeFile(folder.err);
    EXPECT_EQ(faulttest::ReadWholeFile(folder.target), kPrevious);
    EXPECT_TRUE(folder.Others().empty());
}

TEST(FaultCliExport, AKilledExportLeavesThePreviousOrTheCompleteFile) {
    REQUIRE_EXPORT();
    std::chrono::duration<double, std::milli> whole{};
    {
        Folder folder("fault cli unkilled");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(faulttest::WaitForChild(StartExport(folder.target, folder.err, nullptr)), 0)
            << faulttest::ReadWholeFile(folder.err);
        whole = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(folder.HoldsCompleteExport());
    }
    for (double fraction : {0.1, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 1.0}) {
        Folder folder("fault cli killed");
        const pid_t pid = StartExport(folder.target, folder.err, nullptr);
        std::this_thread::sleep_for(whole * fraction);
        kill(pid, SIGKILL);
        faulttest::WaitForChild(pid);
        if (faulttest::ReadWholeFile(folder.target) != kPrevious) {
            EXPECT_TRUE(folder.HoldsCompleteExport()) << "a partial file, killed at " << fraction;
        }
        // Hidden temporary files of the killed program (the command's own, and the library's inside it).
        for (const std::string& name : folder.Others())
            EXPECT_TRUE(faulttest::IsWritersTemporary(name)) << name;
    }
}
