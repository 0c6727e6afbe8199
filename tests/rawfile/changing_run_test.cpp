// A run that another program cuts short while it is being opened: the pages past the new end read as
// zeros instead of ending the process with a bus error, and the open fails with "the run changed while
// it was read", whichever way the spectra are being read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fast_reader_fixtures.h"
#include "platform/rawfile/src/fast/mapped_file.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;
namespace fast = msnav::rawfile::fast;

TEST(ChangingRun, APageCutOffUnderTheMappingReadsAsZerosAndMarksTheFile) {
    TempFile file("changing-mapping.bin");
    ASSERT_TRUE(file.Write(std::string(1 << 20, 'x')));
    std::shared_ptr<fast::MappedFile> mapped = fast::MappedFile::Open(file.path);
    ASSERT_NE(mapped, nullptr);
    EXPECT_FALSE(mapped->Changed());
    EXPECT_EQ(mapped->Data()[700000], 'x');
    std::filesystem::resize_file(file.path, 4096);
    mapped->ReleasePages(); // the pages read so far must come from the file again
    EXPECT_EQ(mapped->Data()[100], 'x');
    EXPECT_EQ(mapped->Data()[700000], '\0'); // past the new end: a bus error without the guard
    EXPECT_EQ(mapped->Data()[(1 << 20) - 1], '\0');
    EXPECT_TRUE(mapped->Changed());
    mapped->Unmap();
    EXPECT_TRUE(mapped->Changed());
}

TEST(ChangingRun, ARunCutShortDuringItsOpenFailsWithAClearError) {
    RunSpec spec;
    for (int i = 0; i < 3000; ++i)
        spec.scans.push_back(Ms1Scan(0.01 * i, readertest::Peaks(300, 4)));
    struct Cut {
        std::string path;
        bool done = false;
    };
    for (bool indexed : {true, false}) {
        for (int workers : {0, 3}) {
            SCOPED_TRACE(std::string(indexed ? "indexed" : "plain") + (workers ? " on threads" : ""));
            spec.indexed = indexed;
            TempFile file("changing-run.mzML");
            ASSERT_TRUE(WriteRun(spec, file.path));
            ParsingOn parsing(workers, 100, 8192);
            Cut cut{file.path};
            // The first progress report comes after a thousand spectra: the file loses its last two thirds.
            RawfileSetOpenProgress(
                [](long, long, void* context) {
                    auto* c = static_cast<Cut*>(context);
                    if (!c->done)
                        std::filesystem::resize_file(c->path, std::filesystem::file_size(c->path) / 3);
                    c->done = true;
                },
                &cut);
            RawfileSetBackend(RawfileBackend::Fast);
            CRawfile raw(CString(file.path.c_str()), 0);
            RawfileSetOpenProgress(nullptr, nullptr);
            ASSERT_TRUE(cut.done);
            EXPECT_NE(raw.GetOpenError(), 0);
            EXPECT_EQ(raw.GetOpenErrorText().ToUtf8(), "the run changed while it was read");
        }
    }
}
