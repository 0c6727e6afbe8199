#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "session/HostError.h"
#include "session/OutputFile.h"
#include "session/ProgressDisplay.h"
#include "tests/support/Files.h"

using namespace msnav::session;
namespace fs = std::filesystem;

namespace {

// A folder per test: ctest runs the tests of this file side by side, and some list their folder.
fs::path OutDir() {
    fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / "host" / "files" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

using msnavtest::ReadWholeFile;

} // namespace

TEST(HostOutputFile, WritesAndReplacesWholeFiles) {
    fs::path path = OutDir() / "out put é.txt";
    WriteOutput(path.string(), "first\n");
    WriteOutput(path.string(), "second\n");
    EXPECT_EQ(ReadWholeFile(path), "second\n");
}

TEST(HostOutputFile, FailuresNameTheFileAndLeaveNoPartialFile) {
    fs::path readOnly = OutDir() / "read-only";
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    bool root = ::geteuid() == 0; // root writes into read-only directories all the same
    std::vector<fs::path> bad = {OutDir() / "missing" / "x.txt", OutDir()};
    if (!root)
        bad.push_back(readOnly / "x.txt");
    for (const fs::path& path : bad) {
        try {
            WriteOutput(path.string(), "text");
            ADD_FAILURE() << path << " was written";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("cannot write '" + path.string() + "': ", 0), 0u)
                << e.what();
            EXPECT_EQ(e.ExitCode(), 1);
        }
    }
    ::chmod(readOnly.c_str(), 0755);

    // A writer that fails midway leaves neither the target nor its temporary file.
    fs::path target = OutDir() / "failing.bin";
    EXPECT_THROW(WriteFileAtomically(target.string(),
                                     [](const std::string& temp) {
                                         std::ofstream(temp) << "partial";
                                         return std::string("disk full");
                                     }),
                 HostError);
    EXPECT_FALSE(fs::exists(target));
    for (const auto& entry : fs::directory_iterator(OutDir()))
        EXPECT_EQ(entry.path().filename(), "read-only") << "left behind: " << entry.path();
}

TEST(HostProgress, DrawsOnlyForLargeRunsAndClearsItsLine) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        ProgressDisplay small(out, "small.mzML");
        for (long done = 0; done <= 100; ++done)
            small.Update(done, 100);
    }
    std::fflush(out);
    EXPECT_EQ(size, 0u);
    {
        ProgressDisplay large(out, "large.mzML");
        for (long done = 0; done <= 4000; ++done)
            large.Update(done, 4000);
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    // One redraw per whole percent, then the clearing sequence.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 102);
    EXPECT_NE(text.find("\rmsnav: reading large.mzML:  50% (2000 of 4000 spectra)\033[K"), std::string::npos);
    EXPECT_NE(text.find("100% (4000 of 4000 spectra)"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(HostOutputFile, SymbolicLinksStayAndDevicesAreWrittenInPlace) {
    fs::path real = OutDir() / "real.txt";
    fs::path link = OutDir() / "link.txt";
    fs::remove(link);
    WriteOutput(real.string(), "old\n");
    fs::create_symlink(real.filename(), link);
    WriteOutput(link.string(), "new\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(real), "new\n");

    // /dev/null takes the text without being replaced by a file.
    WriteOutput("/dev/null", "text\n");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const auto& entry : fs::directory_iterator("/dev"))
        EXPECT_NE(entry.path().filename().string().rfind(".msnav-", 0), 0u) << entry.path();
}

// Names as long as a folder takes, and the mode of a file replaced, for both ways a command writes: the
// text outputs and the writers that make their file by path (plots, pages, exports).
TEST(HostOutputFile, LongNamesWorkAndReplacedFilesKeepTheirMode) {
    const std::string longName = std::string(245, 'o') + ".csv";
    struct Case {
        fs::path path;
        fs::perms before; // none: no file there yet
    } cases[] = {
        {OutDir() / longName, fs::perms::none},
        {OutDir() / "private.csv", fs::perms::owner_read | fs::perms::owner_write},
        {OutDir() / (std::string(240, 'p') + ".mzML"),
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
    };
    for (const Case& c : cases) {
        for (int producer = 0; producer < 2; ++producer) {
            if (c.before != fs::perms::none) {
                std::ofstream(c.path) << "old";
                fs::permissions(c.path, c.before);
            }
            if (producer)
                WriteFileAtomically(c.path.string(), [](const std::string& file) {
                    std::ofstream(file) << "new";
                    return std::string();
                });
            else
                WriteOutput(c.path.string(), "new");
            EXPECT_EQ(ReadWholeFile(c.path), "new") << c.path.filename().string().size();
            if (c.before != fs::perms::none) {
                EXPECT_EQ(fs::status(c.path).permissions(), c.before) << c.path;
            }
        }
    }
}
