// Export under faults: a folder the process may not write, a file-size limit (the process's view of a
// full disk) and the process killed while it writes. The export reports the failure, and the target
// holds either the complete new file or the previous file untouched, never a partial one. Each export
// runs in a child process, so that limits and signals stay there.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "afx/afx.h"
#include "engine/MSnData.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/FaultSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrevious = "the previous export, which a failed export must leave as it is\n";
constexpr const wchar_t* kComposite = L"Composite spectrum MS3 750.40,520.25";

// An MS2 and an MS3 experiment of two scans each, of peaks scans peaks each.
std::string SourceRun(int peaks) {
    std::vector<fixtures::Peak> many;
    for (int i = 0; i < peaks; ++i)
        many.push_back({100.0 + 0.002 * i, 1.0 + i % 89});
    fixtures::RunSpec run;
    run.massResolution = 0.35;
    run.scans.push_back(fixtures::Ms1Scan(12.0, {{750.40, 1000.0}}));
    run.scans.push_back(fixtures::MsnScan(12.5, {750.40}, many));
    run.scans.push_back(fixtures::MsnScan(13.0, {750.40, 520.25}, many));
    run.scans.push_back(fixtures::MsnScan(13.5, {750.40, 520.25}, many));
    run.scans.push_back(fixtures::MsnScan(14.0, {750.40}, many));
    const std::string path = fixtures::TempPath("fault-export-source-" + std::to_string(peaks) + ".mzML");
    EXPECT_TRUE(fixtures::WriteRun(run, path));
    return path;
}

// The composite of the source exported to target, as a host does it: 0 when the export reported
// success, 1 when it reported failure, 2 when there was nothing to export.
int Export(const std::string& source, const fs::path& target) {
    CWinApp app;
    CFrameWnd frame;
    frame.Create(nullptr, L"main");
    app.m_pMainWnd = &frame;
    CRawfile file(CString(source.c_str()), 0);
    CMSnData data;
    data.RetrieveMSnInfo(&file);
    CString label = kComposite;
    int scans = 0, first = 0, last = 0;
    double t0 = 0.0, t1 = 0.0;
    std::unique_ptr<CRawScan> composite(data.UseMSnFilter(&file, &label, scans, first, last, t0, t1));
    int result = 2;
    if (composite)
        result = data.ExportCompositeSpectrum(CString(target.string().c_str())) ? 0 : 1;
    app.m_pMainWnd = nullptr;
    return result;
}

pid_t Spawn(const std::string& source, const fs::path& target) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(Export(source, target));
    return pid;
}

// A fresh folder with a previous export at the target.
struct Folder : faulttest::FolderWithPrevious {
    explicit Folder(const char* name) : FolderWithPrevious(fixtures::TempPath(name), kPrevious) {}
    // True when the target is a complete export: it opens and its one scan has every peak.
    bool HoldsCompleteExport(int peaks) const {
        CRawfile raw(CString(target.string().c_str()), 0);
        if (raw.GetOpenError() != 0 || raw.GetVirtualMS() == nullptr)
            return false;
        CVirtualMS* stream = raw.GetVirtualMS();
        std::unique_ptr<CRawScan> scan(stream->GetScan(stream->GetRunHeader().RunHeader().nFirstScan));
        return scan && scan->GetNumPeaks() >= peaks;
    }
};

struct FaultExport : ::testing::Test {
    static void TearDownTestSuite() {
        for (const std::string& path : sources)
            fs::remove(path);
    }
    static std::vector<std::string> sources;
    static const std::string& Source(int peaks) {
        sources.push_back(SourceRun(peaks));
        return sources.back();
    }
};
std::vector<std::string> FaultExport::sources;

} // namespace

TEST_F(FaultExport, TheSourceExportsWhenNothingFails) {
    Folder folder("fault-export-plain");
    EXPECT_EQ(faulttest::WaitForChild(Spawn(Source(50), folder.target)), 0);
    EXPECT_TRUE(folder.HoldsCompleteExport(50));
    EXPECT_TRUE(folder.Others().empty());
}

// As root every folder is writable, so the child gives up root first; the folder is read-only to it.
TEST_F(FaultExport, AnUnwritableFolderIsReportedAndLeavesThePreviousFile) {
    const std::string& source = Source(50);
    fs::permissions(source, fs::perms::all); // readable by the child after it gave up root
    Folder folder("fault-export-unwritable");
    fs::permissions(folder.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit(Export(source, folder.target));
    }
    EXPECT_EQ(faulttest::WaitForChild(pid), 1);
    EXPECT_EQ(faulttest::ReadWholeFile(folder.target), kPrevious);
    EXPECT_TRUE(folder.Others().empty());
}

// A file-size limit below the export's size: the write fails with EFBIG, as on a full disk.
TEST_F(FaultExport, AFullDiskIsReportedAndLeavesThePreviousFile) {
    const std::string& source = Source(20000);
    Folder folder("fault-export-full");
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        _exit(Export(source, folder.target));
    }
    EXPECT_EQ(faulttest::WaitForChild(pid), 1);
    EXPECT_EQ(faulttest::ReadWholeFile(folder.target), kPrevious);
    EXPECT_TRUE(folder.Others().empty());
}

// The export killed at moments spread over its whole course (fractions of the time one export
// takes), and the moment its temporary file shows up. Only a hidden temporary file may stay behind.
TEST_F(FaultExport, AKilledExportLeavesThePreviousOrTheCompleteFile) {
    constexpr int kPeaks = 60000;
    const std::string& source = Source(kPeaks);
    std::chrono::duration<double, std::milli> whole{};
    {
        Folder folder("fault-export-unkilled");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(faulttest::WaitForChild(Spawn(source, folder.target)), 0);
        whole = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(folder.HoldsCompleteExport(kPeaks));
    }
    int previous = 0, complete = 0, leftovers = 0, whileWriting = 0;
    const auto judge = [&](const Folder& folder, const char* when) {
        if (faulttest::ReadWholeFile(folder.target) == kPrevious)
            ++previous;
        else if (folder.HoldsCompleteExport(kPeaks))
            ++complete;
        else
            ADD_FAILURE() << "a partial file at the target, killed " << when;
        leftovers += (int)folder.Others().size();
        for (const std::string& name : folder.Others())
            EXPECT_TRUE(faulttest::IsWritersTemporary(name)) << name;
    };
    for (double fraction : {0.2, 0.5, 0.8, 0.9, 0.95, 0.98, 1.0}) {
        Folder folder("fault-export-killed");
        const pid_t pid = Spawn(source, folder.target);
        std::this_thread::sleep_for(whole * fraction);
        kill(pid, SIGKILL);
        faulttest::WaitForChild(pid);
        judge(folder, "part way");
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Folder folder("fault-export-killed-writing");
        const pid_t pid = Spawn(source, folder.target);
        const auto giveUp = std::chrono::steady_clock::now() + whole * 3;
        while (folder.Others().empty() && std::chrono::steady_clock::now() < giveUp) {
        }
        whileWriting += !folder.Others().empty();
        kill(pid, SIGKILL);
        faulttest::WaitForChild(pid);
        judge(folder, "while writing");
    }
    RecordProperty("wholeExportMs", (int)whole.count());
    RecordProperty("previous", previous);
    RecordProperty("complete", complete);
    RecordProperty("killedWhileWriting", whileWriting);
    RecordProperty("temporaryFilesLeft", leftovers);
    EXPECT_GT(previous, 0);
}
