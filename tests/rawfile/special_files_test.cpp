// Paths that are not regular files are refused at open with a message that says what they are, on both
// readers, and never block: a named pipe without a writer, devices that read without end or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "reader_test_support.h"

using readertest::BackendName;
using readertest::BackendScope;
using readertest::kBackends;

TEST(SpecialFiles, AreRefusedSayingWhatTheyAre) {
    const std::string pipe = fixtures::TempPath("a run.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = fixtures::TempPath("a folder.mzML");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        std::string error;
    };
    const std::string tail = ", not a regular file (runs are read from files only)";
    const Case cases[] = {
        {pipe, "the run is a named pipe" + tail},
        {"/dev/zero", "the run is a character device" + tail},
        {"/dev/null", "the run is a character device" + tail},
        {folder, "the run is a folder" + tail},
        {fixtures::TempPath("missing.mzML"), "the file does not exist"},
    };
    for (RawfileBackend backend : kBackends) {
        BackendScope scope(backend);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + " on the " + BackendName(backend));
            CRawfile file(CString(c.path.c_str()), 0);
            EXPECT_NE(file.GetOpenError(), 0);
            EXPECT_EQ(file.GetOpenErrorText().ToUtf8(), c.error);
            EXPECT_EQ(file.GetVirtualMS(), nullptr);
        }
    }
    std::filesystem::remove(pipe);
    std::filesystem::remove(folder);
}
