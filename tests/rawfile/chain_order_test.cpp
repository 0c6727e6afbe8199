// Precursor lists in every order, with and without references to the scans they were selected from,
// in both formats and through both readers; and the lists whose chain cannot be told, which leave their
// scan out of the run with a warning naming it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "run_files.h"

using namespace fixtures;
using readertest::BackendName;
using readertest::Chain;
using readertest::Peaks;
using runfiles::Format;
using runfiles::FormatName;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

const std::vector<double> kMasses = {445.12, 300.1, 200.05};

// MS1 (scan 1), MS2 445.12 (scan 2), MS3 445.12/300.10 (scan 3), MS4 445.12/300.10/200.05 (scan 4); the
// MS3 and MS4 list their precursors in the orders given, with no filter string to fall back on.
RunSpec OrderedRun(const std::vector<int>& ms3Order, const std::vector<int>& ms4Order, References refs,
                   bool tags) {
    RunSpec run;
    run.scans.push_back(Ms1Scan(1.0, Peaks(300, 4)));
    run.scans.push_back(MsnScan(1.1, {kMasses[0]}, Peaks(150, 4)));
    run.scans.push_back(MsnScan(1.2, {kMasses[0], kMasses[1]}, Peaks(100, 4), ChainForm::Listed));
    run.scans.push_back(MsnScan(1.3, kMasses, Peaks(90, 4), ChainForm::Listed));
    run.scans[2].listOrder = ms3Order;
    run.scans[3].listOrder = ms4Order;
    for (ScanSpec& s : run.scans) {
        s.filter = "";
        s.references = refs;
        s.levelTags = tags;
    }
    return run;
}

std::vector<double> Listed(const std::vector<int>& order) {
    std::vector<double> masses;
    for (int stage : order)
        masses.push_back(kMasses[(std::size_t)stage]);
    return masses;
}

std::string Text(const std::vector<int>& order) {
    std::string text;
    for (int stage : order)
        text += std::to_string(stage + 1);
    return text;
}

} // namespace

// Every permutation of the MS4's three precursors, each MS3 order beside it: with references the chain
// is right whatever the order; ms level tags (mzML only) put it right as well; a list with neither is
// read first stage first, as it stands.
TEST(ChainOrder, EveryPermutationWithAndWithoutReferences) {
    struct Form {
        const char* name;
        References refs;
        bool tags;
        bool listOrderKept; // the chain is the list as it stands
    };
    const Form forms[] = {
        {"references", References::Ancestors, false, false},
        {"references and tags", References::Ancestors, true, false},
        {"tags", References::None, true, false},
        {"neither", References::None, false, true},
    };
    std::vector<int> ms4 = {0, 1, 2};
    int runs = 0;
    do {
        std::vector<int> ms3 = runs % 2 == 0 ? std::vector<int>{0, 1} : std::vector<int>{1, 0};
        for (const Form& form : forms)
            for (Format format : runfiles::kFormats)
                for (RawfileBackend backend : readertest::kBackends) {
                    if (format == Format::MzXML && form.tags)
                        continue; // mzXML has no ms level tags on precursors
                    SCOPED_TRACE(std::string(form.name) + ", MS3 " + Text(ms3) + ", MS4 " + Text(ms4) + ", " +
                                 FormatName(format) + ", " + BackendName(backend));
                    runfiles::Run run(OrderedRun(ms3, ms4, form.refs, form.tags), format, backend,
                                      "order-" + Text(ms3) + "-" + Text(ms4));
                    ASSERT_TRUE(run.written);
                    ASSERT_NE(run.Stream(), nullptr) << run.Error();
                    CVirtualMS& ms = *run.Stream();
                    EXPECT_THAT(Chain(ms, 2), ElementsAreArray({kMasses[0]}));
                    if (form.listOrderKept) {
                        EXPECT_THAT(Chain(ms, 3), ElementsAreArray(Listed(ms3)));
                        EXPECT_THAT(Chain(ms, 4), ElementsAreArray(Listed(ms4)));
                    } else {
                        EXPECT_THAT(Chain(ms, 3), ElementsAreArray({kMasses[0], kMasses[1]}));
                        EXPECT_THAT(Chain(ms, 4), ElementsAreArray(kMasses));
                    }
                    EXPECT_EQ(ms.GetScanEvent(ms.GetScanIndex(4)).MSOrder(), 4);
                    EXPECT_TRUE(run.file->GetRunWarnings().empty());
                }
        ++runs;
    } while (std::next_permutation(ms4.begin(), ms4.end()));
    EXPECT_EQ(runs, 6);
}

// The real-run form: the MS3 lists the MS2 fragment first, naming the MS2 scan, then the MS1 precursor,
// naming the MS1 scan; several MS1 and MS2 scans lie between, and the MS3 follows the right ones.
TEST(ChainOrder, InnermostFirstListsFollowTheScansTheyName) {
    for (Format format : runfiles::kFormats)
        for (RawfileBackend backend : readertest::kBackends) {
            SCOPED_TRACE(std::string(FormatName(format)) + ", " + BackendName(backend));
            RunSpec spec;
            spec.scans.push_back(Ms1Scan(1.0, Peaks(300, 4)));               // 1
            spec.scans.push_back(MsnScan(1.1, {351.08}, Peaks(150, 4)));     // 2
            spec.scans.push_back(MsnScan(1.2, {512.3}, Peaks(150, 4)));      // 3
            spec.scans.push_back(Ms1Scan(1.3, Peaks(300, 4)));               // 4
            spec.scans.push_back(MsnScan(1.4, {351.08, 57.07}, Peaks(50, 4), // 5
                                         ChainForm::Listed));
            spec.scans.back().listOrder = {1, 0};
            spec.scans.back().namedScans = {1, 0}; // the MS2 at 351.08 and the MS1 before it
            for (ScanSpec& s : spec.scans)
                s.filter = "";
            runfiles::Run run(spec, format, backend, "innermost-first");
            ASSERT_NE(run.Stream(), nullptr) << run.Error();
            EXPECT_THAT(Chain(*run.Stream(), 5), ElementsAreArray({351.08, 57.07}));
            EXPECT_TRUE(run.file->GetRunWarnings().empty());
        }
}

// Lists whose chain cannot be told: the scan is left out of the run (discovery never sees it) and a
// warning names it and says why; the scans around it are kept.
TEST(ChainOrder, ListsThatCannotBeToldLeaveTheirScanOutWithAWarning) {
    struct Case {
        const char* name;
        std::function<void(RunSpec&)> change; // on the run of OrderedRun: scans[2] the MS3, scans[3] the MS4
        int leftOut;                          // scan number left out
        const char* why;                      // part of its warning
        bool mzxml;                           // the case exists in mzXML too
        int alsoLeftOut = 0;                  // a scan that names it
    };
    const Case cases[] = {
        {"references swapped against the masses",
         [](RunSpec& r) {
             r.scans[2].namedScans = {1, 0};
         },
         3, "but stage 1 of the chain is", true, 4},
        {"reference to a scan of a higher order",
         [](RunSpec& r) {
             r.scans[2].namedScans = {0, 3};
         },
         3, "names scan 4 of MS order 4, not below this scan's 3", true, 4},
        {"reference to the scan itself",
         [](RunSpec& r) {
             r.scans[3].namedScans = {3, 0, 1};
         },
         4, "form a cycle", true},
        {"tag disagreeing with the named scan",
         [](RunSpec& r) {
             r.scans[2].levelTags = true;
             r.scans[2].namedScans = {-1, 0}; // the stage-2 precursor (tagged 2) names the MS1 scan
         },
         3, "tagged ms level 2 but names scan 1 of MS order 1", false, 4},
        {"only the MS1 scan named, two stages unnamed",
         [](RunSpec& r) {
             r.scans[3].listOrder = {2, 1, 0};
             r.scans[3].namedScans = {-1, -1, 0};
         },
         4, "stage 2 cannot be told", true},
        {"a named stage whose scan does not start this chain",
         [](RunSpec& r) {
             r.scans.push_back(MsnScan(1.4, {512.3}, Peaks(150, 4))); // scan 5, an MS2 of another precursor
             r.scans[3].namedScans = {2, 0, 4};                       // stage 2 names that MS2
         },
         4, "whose own chain is not the start of this one", true},
        {"more precursors than stages, none named",
         [](RunSpec& r) {
             r.scans[3].references = References::None;
             r.scans[3].listOrder = {0, 1, 2, 2};
         },
         4, "4 precursors for 3 stages", true},
    };
    for (const Case& c : cases)
        for (Format format : runfiles::kFormats)
            for (RawfileBackend backend : readertest::kBackends) {
                if (format == Format::MzXML && !c.mzxml)
                    continue;
                SCOPED_TRACE(std::string(c.name) + ", " + FormatName(format) + ", " + BackendName(backend));
                RunSpec spec = OrderedRun({0, 1}, {2, 0, 1}, References::Ancestors, false);
                c.change(spec);
                runfiles::Run run(spec, format, backend, "untold");
                ASSERT_TRUE(run.written);
                ASSERT_NE(run.Stream(), nullptr) << run.Error();
                EXPECT_FALSE(run.Has(c.leftOut));
                std::string warning = run.WarningsFor(c.leftOut);
                EXPECT_THAT(warning, HasSubstr("left out: "));
                EXPECT_THAT(warning, HasSubstr(c.why));
                // The walk over the run passes every other scan and none of those left out.
                std::vector<int> expected, walked;
                for (int n = 1; n <= (int)spec.scans.size(); ++n)
                    if (n != c.leftOut && n != c.alsoLeftOut)
                        expected.push_back(n);
                for (int n = 1; n != -1; n = run.Stream()->GetNextScanIndex(n, nullptr))
                    walked.push_back(n);
                EXPECT_EQ(walked, expected);
                if (c.alsoLeftOut) {
                    EXPECT_FALSE(run.Has(c.alsoLeftOut));
                    EXPECT_THAT(run.WarningsFor(c.alsoLeftOut), HasSubstr("scan 3"));
                }
            }
}
