// Precursor masses that cannot be known, and other headers that cannot be taken at their word: the
// scan is left out of the run with a warning naming it, never shown with a made-up 0.00 precursor. And
// runs whose XML entities would hide a value: references resolved, declared entities refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_files.h"

using namespace fixtures;
using readertest::BackendName;
using readertest::Chain;
using readertest::Peaks;
using runfiles::Format;
using runfiles::FormatName;
using runfiles::Replace;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// MS1 (scan 1), MS2 445.12 (scan 2), MS1 (scan 3), with no filter strings to fall back on.
RunSpec SmallRun() {
    RunSpec run;
    run.scans.push_back(Ms1Scan(1.0, Peaks(300, 4)));
    run.scans.push_back(MsnScan(1.1, {445.12}, Peaks(150, 4)));
    run.scans.push_back(Ms1Scan(1.2, Peaks(300, 4)));
    for (ScanSpec& s : run.scans)
        s.filter = "";
    return run;
}

// Every occurrence of from in the text, replaced.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

const char* kMs2Level = "name=\"ms level\" value=\"2\"";
const char* kDocType = "<!DOCTYPE root [<!ENTITY mz \"445.12\">]>\n";

} // namespace

TEST(UnknownPrecursor, TheScanIsLeftOutWithAWarningNamingIt) {
    enum Result { LeftOut, Kept, Refused };
    struct Case {
        const char* name;
        runfiles::Patch mzml, mzxml; // null: the case does not exist in that format
        Result fast, reference;      // per reader (mzXML always goes to the reference reader)
        const char* why;             // part of the warning (left out) or of the open error (refused)
    };
    const Case cases[] = {
        {"NaN precursor m/z", [](std::string& t) { ReplaceAll(t, "value=\"445.12\"", "value=\"NaN\""); },
         [](std::string& t) { Replace(t, ">445.12<", ">NaN<"); }, LeftOut, LeftOut,
         "precursor 1 has no m/z value"},
        {"empty precursor m/z", [](std::string& t) { ReplaceAll(t, "value=\"445.12\"", "value=\"\""); },
         [](std::string& t) { Replace(t, ">445.12<", "><"); }, LeftOut, LeftOut,
         "precursor 1 has no m/z value"},
        {"an MS order no instrument makes",
         [](std::string& t) { Replace(t, kMs2Level, "name=\"ms level\" value=\"40\""); },
         [](std::string& t) { Replace(t, "msLevel=\"2\"", "msLevel=\"40\""); }, LeftOut, LeftOut,
         "its MS order 40 is higher than any instrument makes (15)"},
        {"two ms levels",
         [](std::string& t) {
             std::string level =
                 "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" " + std::string(kMs2Level) + "/>";
             Replace(t, level,
                     level + "\n<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" "
                             "value=\"3\"/>");
         },
         nullptr, LeftOut, LeftOut, "it gives two ms levels (2 and 3)"},
        {"a predefined entity inside the number",
         [](std::string& t) { ReplaceAll(t, "value=\"445.12\"", "value=\"445&amp;12\""); },
         [](std::string& t) { Replace(t, ">445.12<", ">445&amp;12<"); }, LeftOut, LeftOut,
         "precursor 1 has no m/z value"},
        {"character references in the number",
         [](std::string& t) { ReplaceAll(t, "value=\"445.12\"", "value=\"&#52;45&#x2e;12\""); },
         [](std::string& t) { Replace(t, ">445.12<", ">&#52;45&#x2e;12<"); }, Kept, Kept, ""},
        {"an entity the run declares",
         [](std::string& t) {
             Replace(t, "?>\n", std::string("?>\n") + kDocType);
             ReplaceAll(t, "value=\"445.12\"", "value=\"&mz;\"");
         },
         [](std::string& t) {
             Replace(t, "?>\n", std::string("?>\n") + kDocType);
             Replace(t, ">445.12<", ">&mz;<");
         },
         Refused, Refused, ""},
    };
    for (const Case& c : cases)
        for (Format format : runfiles::kFormats)
            for (RawfileBackend backend : readertest::kBackends) {
                const runfiles::Patch& patch = format == Format::MzML ? c.mzml : c.mzxml;
                if (!patch)
                    continue;
                SCOPED_TRACE(std::string(c.name) + ", " + FormatName(format) + ", " + BackendName(backend));
                RunSpec spec = SmallRun();
                spec.indexed = false; // the patches move the spectra
                runfiles::Run run(spec, format, backend, "unknown-precursor", patch);
                ASSERT_TRUE(run.written);
                const bool fast = backend == RawfileBackend::Fast && format == Format::MzML;
                const Result expected = fast ? c.fast : c.reference;
                if (expected == Refused) {
                    EXPECT_EQ(run.Stream(), nullptr);
                    EXPECT_THAT(run.Error(), HasSubstr("declares XML entities of its own (&mz;)"));
                    continue;
                }
                ASSERT_NE(run.Stream(), nullptr) << run.Error();
                EXPECT_TRUE(run.Has(1));
                EXPECT_TRUE(run.Has(3));
                if (expected == Kept) {
                    EXPECT_THAT(Chain(*run.Stream(), 2), ElementsAre(445.12));
                    EXPECT_TRUE(run.file->GetRunWarnings().empty());
                    continue;
                }
                EXPECT_FALSE(run.Has(2));
                EXPECT_EQ(run.Stream()->GetNextScanIndex(1, nullptr), 3);
                const std::vector<RunWarning> warnings = run.file->GetRunWarnings();
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0].scanNumber, 2);
                EXPECT_THAT(warnings[0].nativeId, HasSubstr("scan=2"));
                EXPECT_THAT(warnings[0].message, HasSubstr("left out: "));
                EXPECT_THAT(warnings[0].message, HasSubstr(c.why));
            }
}

// Spectra that share scan numbers: every scan is numbered by its position in the file instead, so that
// none is lost, with one warning that says so. A run whose spectra all carry one number is the worst case
// (it was an empty tree).
TEST(RepeatedScanNumbers, TheScansAreNumberedByTheirPositionWithOneWarning) {
    struct Case {
        const char* name;
        std::vector<int> numbers; // each spectrum's number in the file
        std::string says;
    } cases[] = {
        {"two repeat", {1, 2, 2, 2, 5}, "spectra 2 \"controllerType=0 controllerNumber=1 scan=2\" and 3 "},
        {"all one", {7, 7, 7, 7, 7}, "are both scan 7"},
        {"two runs end to end", {1, 2, 3, 1, 2}, "spectra 1 "},
    };
    for (const Case& c : cases)
        for (Format format : runfiles::kFormats)
            for (RawfileBackend backend : readertest::kBackends) {
                SCOPED_TRACE(std::string(c.name) + ", " + FormatName(format) + ", " + BackendName(backend));
                RunSpec spec;
                // MS1, MS2 of 445.12 under it, MS1, MS2 and MS3 under the second survey.
                spec.scans = {Ms1Scan(1.0, Peaks(300, 3)), MsnScan(1.1, {445.12}, Peaks(150, 3)),
                              Ms1Scan(1.2, Peaks(310, 3)), MsnScan(1.3, {445.12}, Peaks(160, 3)),
                              MsnScan(1.4, {445.12, 300.10}, Peaks(120, 3))};
                spec.indexed = false;
                runfiles::Run run(spec, format, backend, "repeated", [&](std::string& t) {
                    // Every number through a mark first, so that one replacement cannot feed the next.
                    for (int n = 1; n <= 5; ++n)
                        Replace(t,
                                format == Format::MzML ? "scan=" + std::to_string(n) + "\""
                                                       : "num=\"" + std::to_string(n) + "\"",
                                format == Format::MzML ? "scan=#" + std::to_string(n) + "\""
                                                       : "num=\"#" + std::to_string(n) + "\"");
                    for (int n = 1; n <= 5; ++n)
                        Replace(t, "#" + std::to_string(n) + "\"", std::to_string(c.numbers[n - 1]) + "\"");
                });
                ASSERT_NE(run.Stream(), nullptr) << run.Error();
                std::vector<int> walked;
                for (int n = 1; n != -1; n = run.Stream()->GetNextScanIndex(n, nullptr))
                    walked.push_back(n);
                EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4, 5}));
                for (int n = 1; n <= 5; ++n)
                    EXPECT_DOUBLE_EQ(run.Stream()->GetScanIndex(n).dStartTime, 1.0 + 0.1 * (n - 1)) << n;
                EXPECT_THAT(Chain(*run.Stream(), 5), ElementsAre(445.12, 300.10));
                const std::vector<RunWarning> warnings = run.file->GetRunWarnings();
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0].scanNumber, 0);
                EXPECT_THAT(warnings[0].message, HasSubstr("scan numbers repeat"));
                EXPECT_THAT(warnings[0].message, HasSubstr("numbered by their position in the file, 1 to 5"));
                if (format == Format::MzML) {
                    EXPECT_THAT(warnings[0].message, HasSubstr(c.says));
                }
            }
}

// Numbers out of order but each once are the run's own: kept, without a warning.
TEST(RepeatedScanNumbers, NumbersOutOfOrderButUniqueAreKept) {
    for (RawfileBackend backend : readertest::kBackends) {
        SCOPED_TRACE(BackendName(backend));
        RunSpec spec;
        for (int i = 0; i < 3; ++i)
            spec.scans.push_back(Ms1Scan(1.0 + 0.1 * i, Peaks(300 + 10 * i, 3)));
        spec.indexed = false;
        runfiles::Run run(spec, Format::MzML, backend, "unordered", [&](std::string& t) {
            Replace(t, "scan=1\"", "scan=#\"");
            Replace(t, "scan=3\"", "scan=1\"");
            Replace(t, "scan=#\"", "scan=3\"");
        });
        ASSERT_NE(run.Stream(), nullptr) << run.Error();
        EXPECT_DOUBLE_EQ(run.Stream()->GetScanIndex(3).dStartTime, 1.0);
        EXPECT_DOUBLE_EQ(run.Stream()->GetScanIndex(1).dStartTime, 1.2);
        EXPECT_TRUE(run.file->GetRunWarnings().empty());
    }
}
