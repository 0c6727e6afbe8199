// Runs that the open-run fuzzer (fuzz/open_run_fuzzer.cpp) found crashing the reader, kept under
// tests/regressions/open_run/: each must give the open-error indicator with a reason, not a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rawfile/rawfile.h"

namespace {

std::filesystem::path Regression(const char* name) {
    return std::filesystem::path(MSNAV_SOURCE_DIR) / "tests/regressions/open_run" / name;
}

} // namespace

// An attribute whose opening quote was replaced by another byte: the reference reader's parser met a
// missing value and the process died.
TEST(ReaderRegression, AMalformedAttributeIsAnOpenError) {
    const auto path = Regression("unquoted-attribute");
    ASSERT_TRUE(std::filesystem::exists(path));
    CRawfile raw(CString(path.string().c_str()), 0);
    EXPECT_NE(raw.GetOpenError(), 0);
    EXPECT_NE(raw.GetOpenErrorText().ToUtf8().find("not well-formed XML"), std::string::npos)
        << raw.GetOpenErrorText().ToUtf8();
}
