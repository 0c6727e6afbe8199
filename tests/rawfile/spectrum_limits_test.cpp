// A spectrum with far more precursors or parameters than any instrument writes: the fast reader keeps
// the first ones (the chain and the header read as without the rest) and names the spectrum in a
// warning; the reference reader, whose backend would hold them all, refuses the run saying where.
#include <gtest/gtest.h>

#include <string>

#include "fast_reader_fixtures.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;
using readertest::BackendScope;

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    out.reserve(part.size() * (std::size_t)times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

} // namespace

TEST(SpectrumLimits, TooManyPrecursorsOrParametersAreReadOverWithAWarning) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, readertest::Peaks(300, 4)));
    spec.scans.push_back(MsnScan(1.1, {445.12}, readertest::Peaks(100, 4)));
    spec.scans.push_back(MsnScan(1.2, {445.12, 300.1}, readertest::Peaks(90, 4)));
    const std::string doc = BuiltText(spec);
    const std::size_t scan2 = doc.find("scan=2\"");
    const std::size_t precursorsEnd = doc.find("</precursorList>", scan2);
    const std::size_t firstParam = doc.find("<cvParam", scan2);
    struct Case {
        const char* name;
        std::string doc;
        std::string warning;   // the fast reader's, for scan 2
        std::string reference; // the end of the reference reader's open error
    };
    const Case cases[] = {
        {"precursors", std::string(doc).insert(precursorsEnd, Repeat("<precursor/>", 300)),
         "the spectrum lists 301 precursors; only the first 256 are read",
         "a spectrum with more than 256 precursors)"},
        {"spectrum-parameters",
         std::string(doc).insert(firstParam, Repeat("<userParam name=\"n\" value=\"v\"/>", 70000)),
         // the spectrum's own nine and the 70000 added, past the 4096 kept
         "65913 parameters past 4096 on one element of the spectrum are not read",
         "a spectrum with more than 65536 parameters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(std::string("limits-") + c.name + ".mzML");
        ASSERT_TRUE(file.Write(c.doc));
        {
            BackendScope scope(RawfileBackend::Fast);
            CRawfile raw(CString(file.path.c_str()), 0);
            ASSERT_EQ(raw.GetOpenError(), 0) << raw.GetOpenErrorText().ToUtf8();
            EXPECT_EQ(readertest::Chain(*raw.GetVirtualMS(), 2), std::vector<double>{445.12});
            EXPECT_EQ(readertest::Chain(*raw.GetVirtualMS(), 3), (std::vector<double>{445.12, 300.1}));
            const std::vector<RunWarning> warnings = raw.GetRunWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].scanNumber, 2);
            EXPECT_EQ(warnings[0].nativeId, "controllerType=0 controllerNumber=1 scan=2");
            EXPECT_EQ(warnings[0].message, c.warning);
        }
        {
            BackendScope scope(RawfileBackend::Reference);
            CRawfile raw(CString(file.path.c_str()), 0);
            const std::string error = raw.GetOpenErrorText().ToUtf8();
            EXPECT_EQ(error.rfind("the run's markup is beyond what a run holds (line ", 0), 0u) << error;
            EXPECT_EQ(error.substr(error.size() - c.reference.size()), c.reference);
        }
    }
}
