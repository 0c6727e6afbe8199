// A chain settled by a filter string that writes its masses with two (or four) decimals takes the
// full-precision masses of the spectrum's own precursor elements where they agree with the filter to its
// last decimal, on both readers and in mzXML.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader_test_support.h"

using namespace fixtures;
using readertest::Chain;
using readertest::OpenedRun;
using ::testing::ElementsAreArray;

TEST(FilterPrecision, FilterMassesTakeThePrecisionOfTheScansOwnPrecursors) {
    struct Case {
        const char* name;
        std::vector<double> chain;         // the precursor elements' masses
        std::optional<std::string> filter; // unset: the chain with `decimals` decimals
        int decimals;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"two decimals", {120.06612}, {}, 2, {120.06612}},
        {"four decimals", {120.06612}, {}, 4, {120.06612}},
        {"every stage", {408.73121, 440.76345}, {}, 2, {408.73121, 440.76345}},
        // A precursor further off than the filter's rounding is another ion: the filter's mass stays.
        {"disagreeing", {120.06612}, "+ c NSI Full ms2 120.08@cid35.00 [50.00-200.00]", 2, {120.08}},
        {"disagreeing in the fourth decimal",
         {120.06612},
         "+ c NSI Full ms2 120.0663@cid35.00 [50.00-200.00]",
         4,
         {120.0663}},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        spec.scans = {Ms1Scan(0.1, {{120.0, 10.0}})};
        ScanSpec scan = MsnScan(0.2, c.chain, {{100.0, 5.0}});
        scan.filter = c.filter;
        scan.filterDecimals = c.decimals;
        spec.scans.push_back(scan);
        for (RawfileBackend backend : readertest::kBackends) {
            readertest::BackendScope scope(backend);
            SCOPED_TRACE(std::string(c.name) + ", " + readertest::BackendName(backend));
            OpenedRun run(spec, std::string("filter-precision-") + c.name + ".mzML");
            ASSERT_EQ(run.file->GetOpenError(), 0);
            EXPECT_THAT(Chain(*run.Stream(), 2), ElementsAreArray(c.expected));
        }
        SCOPED_TRACE(std::string(c.name) + ", mzXML");
        const std::string path = TempPath(std::string("filter-precision-") + c.name + ".mzXML");
        ASSERT_TRUE(WriteMzXmlRun(spec, path));
        CRawfile file(CString(path.c_str()), 0);
        ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
        EXPECT_THAT(Chain(*file.GetVirtualMS(), 2), ElementsAreArray(c.expected));
    }
}
