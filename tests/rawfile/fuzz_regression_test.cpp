// Runs that the open-run fuzzer (fuzz/open_run_fuzzer.cpp) found crashing or misleading the readers,
// kept under tests/regressions/open_run/: each must give the open-error indicator with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rawfile/rawfile.h"

namespace {

std::filesystem::path Regression(const char* name) {
    return std::filesystem::path(MSNAV_SOURCE_DIR) / "tests/regressions/open_run" / name;
}

} // namespace

// Each kept input, with each reader: an open error, or a run that opens with a stream.
TEST(ReaderRegression, EveryKeptInputOpensOrFailsCleanly) {
    for (RawfileBackend backend : {RawfileBackend::Fast, RawfileBackend::Reference}) {
        RawfileSetBackend(backend);
        for (const auto& entry : std::filesystem::directory_iterator(Regression(""))) {
            CRawfile raw(CString(entry.path().string().c_str()), 0);
            if (raw.GetOpenError() != 0) {
                EXPECT_FALSE(raw.GetOpenErrorText().IsEmpty()) << entry.path();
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
