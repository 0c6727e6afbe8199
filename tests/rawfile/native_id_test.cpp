// A spectrum's native id is read again from its start tag when it is asked for: the same id whatever
// the length of the tag before it, for both readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fast_reader_fixtures.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;

TEST(NativeId, TheIdComesFromStartTagsShortAndLong) {
    RunSpec spec;
    spec.indexed = false; // the tags are widened below: no offsets to keep
    for (int i = 0; i < 3; ++i)
        spec.scans.push_back(MsnScan(1.0 + i * 0.01, {400.0 + i}, readertest::Peaks(100.0, 5)));
    const std::string built = BuiltText(spec);
    ASSERT_NE(built.find("<spectrum index="), std::string::npos);
    // Blanks between the name and the first attribute put the id that far into the tag.
    for (std::size_t blanks : {std::size_t(0), std::size_t(600), std::size_t(3000)}) {
        std::string doc = built;
        for (std::size_t at = doc.find("<spectrum index="); at != std::string::npos;
             at = doc.find("<spectrum index=", at + blanks + 10))
            doc.insert(at + 9, blanks, ' ');
        TempFile file("native-id-" + std::to_string(blanks) + ".mzML");
        ASSERT_TRUE(file.Write(doc));
        for (RawfileBackend backend : readertest::kBackends) {
            RawfileOptions options = RawfileDefaultOptions();
            options.backend = backend;
            CRawfile raw(CString(file.path.c_str()), 0, options);
            const CVirtualMS* ms = raw.GetVirtualMS();
            ASSERT_NE(ms, nullptr) << blanks << " blanks, " << readertest::BackendName(backend);
            for (int scan = 1; scan <= 3; ++scan)
                EXPECT_EQ(ms->GetNativeId(scan),
                          "controllerType=0 controllerNumber=1 scan=" + std::to_string(scan))
                    << blanks << " blanks, " << readertest::BackendName(backend);
        }
    }
}
