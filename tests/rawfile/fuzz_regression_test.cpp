// Runs that the open-run fuzzer (fuzz/open_run_fuzzer.cpp) found crashing or misleading the readers,
// kept under tests/regressions/open_run/: each must give the open-error indicator with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "rawfile/rawfile.h"

namespace {

std::filesystem::path Regression(const char* name) {
    return std::filesystem::path(MSNAV_SOURCE_DIR) / "tests/regressions/open_run" / name;
}

} // namespace

// Each kept input, with each reader: an open error with its reason, or a run whose every scan reads.
// (Under the sanitizer build this is where a read past a buffer or a null copy shows; one input, with
// a spectrum whose arrays the fast reader takes as empty, copied no bytes from a null buffer.)
TEST(ReaderRegression, EveryKeptInputOpensOrFailsCleanly) {
    for (RawfileBackend backend : {RawfileBackend::Fast, RawfileBackend::Reference}) {
        RawfileSetBackend(backend);
        for (const auto& entry : std::filesystem::directory_iterator(Regression(""))) {
            CRawfile raw(CString(entry.path().string().c_str()), 0);
            if (raw.GetOpenError() != 0) {
                EXPECT_FALSE(raw.GetOpenErrorText().IsEmpty()) << entry.path();
                continue;
            }
            const CVirtualMS* stream = raw.GetVirtualMS();
            if (stream == nullptr)
                continue;
            for (int scan = stream->GetRunHeader().RunHeader().nFirstScan; scan != -1;
                 scan = stream->GetNextScanIndex(scan, nullptr)) {
                std::unique_ptr<CRawScan> read(stream->GetScan(scan));
                ASSERT_NE(read, nullptr);
                EXPECT_GE(read->GetNumPeaks(), 0);
            }
        }
    }
    RawfileSetBackend(RawfileBackend::Fast);
}

// Start tags with damaged names (an instrument configuration list, the spectrum list) closed by the
// end tags of the real names: the fast reader's skipping took each to the wrong end tag and read the
// broken run as one without spectra. Both readers must call it malformed.
TEST(ReaderRegression, ADamagedTagNameIsAnOpenErrorForBothReaders) {
    const auto path = Regression("renamed-tags");
    for (RawfileBackend backend : {RawfileBackend::Fast, RawfileBackend::Reference}) {
        RawfileSetBackend(backend);
        CRawfile raw(CString(path.string().c_str()), 0);
        EXPECT_NE(raw.GetOpenError(), 0) << (backend == RawfileBackend::Fast ? "fast" : "reference");
        EXPECT_NE(raw.GetOpenErrorText().ToUtf8().find("not well-formed XML"), std::string::npos)
            << raw.GetOpenErrorText().ToUtf8();
    }
    RawfileSetBackend(RawfileBackend::Fast);
}

// An attribute whose opening quote was replaced by another byte: the reference reader's parser met a
// missing value and the process died.
TEST(ReaderRegression, AMalformedAttributeIsAnOpenError) {
    const auto path = Regression("unquoted-attribute");
    ASSERT_TRUE(std::filesystem::exists(path));
    RawfileSetBackend(RawfileBackend::Reference);
    CRawfile raw(CString(path.string().c_str()), 0);
    RawfileSetBackend(RawfileBackend::Fast);
    EXPECT_NE(raw.GetOpenError(), 0);
    EXPECT_NE(raw.GetOpenErrorText().ToUtf8().find("not well-formed XML"), std::string::npos)
        << raw.GetOpenErrorText().ToUtf8();
}
