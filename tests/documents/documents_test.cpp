// The run session and the JSON documents that the commands, the viewer and the Python module share,
// on a run-builder run small enough to write every answer down.
#include <gtest/gtest.h>
#include <stdexcept>

#include "formats/Documents.h"
#include "session/HostError.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/SmallMsnRun.h"

using namespace msnav::session;
using namespace msnav::formats;
using msnav::RunOptions;
using Json = nlohmann::ordered_json;

namespace {

// The blank and the accented letter in the name have to survive in the documents and messages
// checked below, which quote this path.
const std::string& TestRun() {
    return msnavtest::SmallMsnRun("documents run \u00e9.mzML");
}

// Labels and kinds of a tree document, depth-first, indented two blanks per level.
std::string Outline(const Json& items, int depth = 0) {
    // Each item is written before its children, and the recursion indents them one level deeper.
    std::string out;
    for (const Json& item : items) {
        // Only some items have a "scan" key. The item is const, and the const operator[] of
        // nlohmann's json must not be given an absent key, hence the contains test. The same rule
        // means that "children" has to be present on leaves as well, as an empty array.
        out += std::string(2 * depth, ' ') + item["label"].get<std::string>() + " [" +
               item["kind"].get<std::string>() + " " + std::to_string(item["image"].get<int>()) + " " +
               std::to_string(item["data"].get<int>()) +
               (item.contains("scan") ? " scan " + std::to_string(item["scan"].get<int>()) : "") + "]\n";
        out += Outline(item["children"], depth + 1);
    }
    return out;
}

// Turns an expected error into text that can be compared. Only HostError is caught, so another
// exception still fails the test, and a call that does not throw gives a text that matches no
// expected message.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(RunDocuments, TreeInBothViewsWithAndWithoutScanItems) {
    RunSession session(TestRun(), {});
    // In the outlines the two numbers after the kind are "image" and "data". In the view by mass a
    // precursor's data is its m/z as a whole number, 445 for 445.12, while in the view by
    // experiment it is 0. Items that give a spectrum have image 11 and data 0 in both views.
    struct Case {
        TreeView view;
        bool scans;
        const char* outline;
    } cases[] = {
        {TreeView::ByMass, false,
         "MS2 precursor 445.12 [precursor 0 445]\n"
         "  MS3 precursor 300.10 [precursor 1 300]\n"
         "    Composite spectrum MS3 445.12,300.10 [composite 11 0]\n"
         "    Single spectrum MS3 445.12,300.10 (3) [single spectrum 11 0 scan 3]\n"
         "  Average spectrum MS2 445.12 (2-4) [average 11 0]\n"
         "MS2 precursor 520.30 [precursor 0 520]\n"
         "  Single spectrum MS2 520.30 (5) [single spectrum 11 0 scan 5]\n"},
        {TreeView::ByMass, true,
         "MS2 precursor 445.12 [precursor 0 445]\n"
         "  MS3 precursor 300.10 [precursor 1 300]\n"
         "    Composite spectrum MS3 445.12,300.10 [composite 11 0]\n"
         "    Single spectrum MS3 445.12,300.10 (3) [single spectrum 11 0 scan 3]\n"
         "  Average spectrum MS2 445.12 (2-4) [average 11 0]\n"
         "  2 at 0.20 mins [scan 11 0 scan 2]\n"
         "  4 at 0.40 mins [scan 11 0 scan 4]\n"
         "MS2 precursor 520.30 [precursor 0 520]\n"
         "  Single spectrum MS2 520.30 (5) [single spectrum 11 0 scan 5]\n"},
        // Every experiment has its own chain of precursor items; scan items are always there.
        {TreeView::ByExperiment, false,
         "Precursor 445.12 [experiment precursor 0 0]\n"
         "  2 at 0.20 mins [scan 11 0 scan 2]\n"
         "  4 at 0.40 mins [scan 11 0 scan 4]\n"
         "Precursor 445.12 [experiment precursor 0 0]\n"
         "  Precursor 300.10 [experiment precursor 1 0]\n"
         "    3 at 0.30 mins [scan 11 0 scan 3]\n"
         "Precursor 520.30 [experiment precursor 0 0]\n"
         "  5 at 0.50 mins [scan 11 0 scan 5]\n"},
    };
    for (const Case& c : cases) {
        Json doc = TreeDocument(session, c.view, c.scans);
        EXPECT_EQ(doc["run"], TestRun());
        EXPECT_EQ(doc["view"], c.view == TreeView::ByMass ? "mass" : "experiment");
        // The document reports what the tree holds and not what was asked for: the view by
        // experiment says true even though its case passes false.
        EXPECT_EQ(doc["scan_items"], c.scans || c.view == TreeView::ByExperiment);
        EXPECT_EQ(Outline(doc["items"]), c.outline);
    }
}

TEST(RunDocuments, SpectraOfEveryKindOfItemAndOfAnyScan) {
    RunSession session(TestRun(), {});
    // Each request is kept as a function and made in the loop, so all of them run in turn on one
    // session and nothing may carry over from one to the next. The count and the ends are
    // separate: the average has 2 scans, first 2 and last 4, because scan 3 between them is no
    // part of it. Scan 4 alone has intensities 300 and 500 where the average has 200 and 400.
    struct Case {
        std::function<SpectrumReport()> ask;
        const char* item;
        const char* kind;
        int scans, first, last;
        std::vector<ReportPeak> peaks;
        bool profile = false;
    } cases[] = {
        {[&] { return session.SpectrumOfLabel("Average spectrum MS2 445.12 (2-4)"); },
         "Average spectrum MS2 445.12 (2-4)",
         "average",
         2,
         2,
         4,
         {{150.5, 200.0}, {445.125, 400.0}}},
        // Blanks collapsed before the look-up; the report names the label as the tree has it.
        {[&] { return session.SpectrumOfLabel("  Single spectrum   MS3 445.12,300.10 (3) "); },
         "Single spectrum MS3 445.12,300.10 (3)",
         "single",
         1,
         3,
         3,
         {{120.25, 50.0}, {300.125, 400.0}}},
        {[&] { return session.SpectrumOfLabel("4 at 0.40 mins"); },
         "4 at 0.40 mins",
         "single",
         1,
         4,
         4,
         {{150.5, 300.0}, {445.125, 500.0}}},
        // A survey scan is in no tree, but can be asked for by number; so can profile data.
        {[&] { return session.SpectrumOfScan(1); },
         "scan 1",
         "single",
         1,
         1,
         1,
         {{350.0, 1000.0}, {445.125, 5000.0}}},
        {[&] { return session.SpectrumOfScan(6); },
         "scan 6",
         "single",
         1,
         6,
         6,
         {{350.0, 10.0}, {350.5, 20.0}, {351.0, 10.0}},
         true},
    };
    for (const Case& c : cases) {
        SpectrumReport report = c.ask();
        SCOPED_TRACE(c.item);
        // The report names the item by the tree's label, so for the request typed with extra
        // blanks this differs from what was asked.
        EXPECT_EQ(report.item, c.item);
        EXPECT_EQ(report.run, TestRun());
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(report.scans, c.scans);
        EXPECT_EQ(report.firstScan, c.first);
        EXPECT_EQ(report.lastScan, c.last);
        EXPECT_EQ(report.profile, c.profile);
        // Asserted because the loop below indexes both lists by the expected size.
        ASSERT_EQ(report.peaks.size(), c.peaks.size());
        for (std::size_t i = 0; i < c.peaks.size(); ++i) {
            EXPECT_EQ(report.peaks[i].mz, c.peaks[i].mz);
            EXPECT_EQ(report.peaks[i].intensity, c.peaks[i].intensity);
        }
        Json doc = SpectrumDocument(report);
        EXPECT_EQ(doc["data_type"], c.profile ? "profile" : "centroid");
        EXPECT_EQ(doc["peaks"].size(), c.peaks.size());
    }
    // A single scan after a composite carries none of the composite's labels.
    session.SpectrumOfLabel("Average spectrum MS2 445.12 (2-4)");
    EXPECT_TRUE(session.SpectrumOfScan(3).labels.empty());
}

TEST(RunDocuments, TimesKeepEveryDigit) {
    fixtures::RunSpec run;
    // A third has no finite decimal or binary form, so rounding to a few places at any step would
    // change it.
    run.scans = {fixtures::MsnScan(1.0 / 3.0, {445.12}, {{150.5, 100.0}})};
    std::string path = fixtures::TempPath("thirds.mzML");
    // Without the file nothing below could open, so the test stops here.
    ASSERT_TRUE(fixtures::WriteRun(run, path));
    RunSession session(path, {});
    SpectrumReport report = session.SpectrumOfScan(1);
    // The document goes through its text and back, because comparing the Json value directly would
    // skip the step where digits can be lost.
    Json reread = Json::parse(DocumentText(SpectrumDocument(report)));
    EXPECT_EQ(reread["first_time"].get<double>(), report.firstTime);
    // Shows that the report itself was not already cut to two decimals, as times in labels are.
    // Otherwise the check above could pass on a rounded value.
    EXPECT_NE(report.firstTime, 0.33);
}

TEST(RunDocuments, RequestsThatNameNothing) {
    RunSession session(TestRun(), {});
    const std::string run = "'" + TestRun() + "'";
    // The look-up respects case, so a small "a" is enough to miss. The suggestions ignore case and
    // come nearest first, three here, which puts the intended label at the front.
    EXPECT_EQ(MessageOf([&] { session.SpectrumOfLabel("average spectrum MS2 445.12 (2-4)"); }),
              "no item of run " + run +
                  " is labelled 'average spectrum MS2 445.12 (2-4)' (did you mean 'Average spectrum MS2 "
                  "445.12 (2-4)', 'Single spectrum MS2 520.30 (5)' or 'Composite spectrum MS3 "
                  "445.12,300.10'?)");
    // This label does exist, so the message differs from the one above: it says why the item has
    // no spectrum and lists the ones found below it.
    EXPECT_EQ(MessageOf([&] { session.SpectrumOfLabel("MS3 precursor 300.10"); }),
              "'MS3 precursor 300.10' is a precursor item of run " + run +
                  " and gives no spectrum of its own (its spectra: 'Composite spectrum MS3 445.12,300.10', "
                  "'Single spectrum MS3 445.12,300.10 (3)')");
    // Seven is the first number past the end, and -1 lies before the start. Both get the same
    // message with the valid range.
    EXPECT_EQ(MessageOf([&] { session.SpectrumOfScan(7); }),
              "run " + run + " has no scan 7 (its scans are 1-6)");
    EXPECT_EQ(MessageOf([&] { session.SpectrumOfScan(-1); }),
              "run " + run + " has no scan -1 (its scans are 1-6)");
    // The constructor itself throws, so the session has to be built inside the function passed to
    // MessageOf.
    EXPECT_EQ(MessageOf([&] { RunSession empty("", {}); }), "the run's path is empty");
}

TEST(RunDocuments, FiltersAndInfo) {
    RunSession session(TestRun(), {});
    Json filters = FiltersDocument(session);
    EXPECT_EQ(filters["run"], TestRun());
    EXPECT_EQ(filters["filters"],
              Json::array({"Composite spectrum MS3 445.12,300.10", "Average spectrum MS2 445.12 (2-4)"}));
    Json info = InfoDocument(SummarizeRun(session.Run()));
    EXPECT_EQ(info["file"], TestRun());
    // Only a lower bound, since the exact size depends on how the builder lays out the file.
    EXPECT_GT(info["size"].get<long>(), 1000);
    EXPECT_EQ(info["reader"], "fast");
    EXPECT_EQ(info["scans"], 6);
    // JSON object keys are strings, so the MS orders appear as "1", "2" and "3".
    EXPECT_EQ(info["scans_by_order"], Json::parse(R"({"1": 2, "2": 3, "3": 1})"));
    // This range spans all six scans. The next one leaves out the survey scans at both ends, so it
    // starts at 0.2 and stops at 0.5.
    EXPECT_EQ(info["time_range"], Json::parse(R"({"low": 0.1, "high": 0.6})"));
    EXPECT_EQ(info["msn_time_range"], Json::parse(R"({"low": 0.2, "high": 0.5})"));
    EXPECT_EQ(info["precursor_range"], Json::parse(R"({"low": 445.12, "high": 520.3})"));
    EXPECT_EQ(info["mass_resolution"], 0.3);
    // The default tolerance is a float widened to double, about 0.300000012, so comparing it with
    // 0.3 would fail. The mass resolution above is a plain double and does equal 0.3.
    EXPECT_EQ(info["default_tolerance"], (double)0.3f);
    EXPECT_EQ(info["instrument"], "Test Trap");
    EXPECT_EQ(info["software"], Json::array({"msnav run builder 1.0"}));
}

TEST(RunDocuments, WindowsThatHoldNoMsnScanAreNamedWithTheRunsRange) {
    RunOptions late;
    late.time = Window{5.0, 6.0};
    RunOptions light;
    light.mass = Window{100.0, 200.0};
    RunOptions inside;
    // Holds just one MSn scan, the one at 0.20 min, which is enough for no warning.
    inside.time = Window{0.0, 0.25};
    const std::string run = "'" + TestRun() + "'";
    // Opens the run twice with the same options. The session told to discover when needed has no
    // warnings until Discover() has run, and must then report the same as the one that discovers
    // on construction.
    auto WarningsOf = [](const RunOptions& options) {
        RunSession later(TestRun(), options, RunSession::Discovery::WhenNeeded);
        EXPECT_TRUE(later.Warnings().empty()) << "before discovery";
        later.Discover();
        RunSession now(TestRun(), options);
        EXPECT_EQ(now.Warnings(), later.Warnings());
        return now.Warnings();
    };
    EXPECT_EQ(WarningsOf(late), std::vector<std::string>{"--time 5:6 holds no MSn scan of run " + run +
                                                         " (its MSn scans run from 0.20 to 0.50 min)"});
    EXPECT_EQ(WarningsOf(light),
              std::vector<std::string>{"--mass 100:200 holds no MSn scan of run " + run +
                                       " (its first precursors run from 445.12 to 520.30 m/z)"});
    EXPECT_TRUE(WarningsOf(inside).empty());
    // A run of survey scans alone has nothing to show, whatever the options.
    fixtures::RunSpec survey;
    survey.scans = {fixtures::Ms1Scan(0.1, {{300.0, 1.0}}), fixtures::Ms1Scan(0.2, {{300.0, 2.0}})};
    std::string surveyPath = fixtures::TempPath("survey only.mzML");
    ASSERT_TRUE(fixtures::WriteRun(survey, surveyPath));
    // The late window is tried here as well to show that it is not blamed: no window could find an
    // MSn scan in this run. Only the end of the message depends on whether a time window is set.
    for (const RunOptions& options : {RunOptions{}, late}) {
        RunSession session(surveyPath, options);
        EXPECT_EQ(session.Warnings(),
                  std::vector<std::string>{"run '" + surveyPath + "' holds no MSn scan" +
                                           (options.time ? " at all" : " (msnav info shows what it holds)")});
        // An empty tree does not stop a survey scan from being read by its number.
        EXPECT_EQ(session.SpectrumOfScan(2).peaks.size(), 1u);
    }
    // The usual run with default options is the counter-check: it has MSn scans and no window, so
    // there is nothing to warn of.
    EXPECT_TRUE(WarningsOf({}).empty());
}

TEST(RunDocuments, SessionsOfTwoRunsAnswerSideBySide) {
    // A viewer keeps several runs open: each session has its own engine and tree.
    fixtures::RunSpec other;
    // The scans are numbered 1 to 4 in this order, so the MSn scans are 2 and 4, the same numbers
    // that the first run averages. An answer taken from the wrong session would therefore still
    // find scans, but with other peaks.
    other.scans = {
        fixtures::Ms1Scan(0.4, {{600.25, 100.0}}), fixtures::MsnScan(0.5, {600.25}, {{100.5, 10.0}}),
        fixtures::Ms1Scan(0.55, {{600.25, 100.0}}), fixtures::MsnScan(0.6, {600.25}, {{100.5, 30.0}})};
    std::string path = fixtures::TempPath("other run.mzML");
    ASSERT_TRUE(fixtures::WriteRun(other, path));
    RunSession first(TestRun(), {});
    RunSession second(path, {});
    EXPECT_EQ(second.Filters(), std::vector<std::string>{"Average spectrum MS2 600.25 (2-4)"});
    // The first session is asked after the second has been opened and used, so it must have kept
    // its own tree and data.
    EXPECT_EQ(first.SpectrumOfLabel("Average spectrum MS2 445.12 (2-4)").peaks.size(), 2u);
    SpectrumReport average = second.SpectrumOfLabel("Average spectrum MS2 600.25 (2-4)");
    ASSERT_EQ(average.peaks.size(), 1u);
    // The mean of the two scans' intensities: (10 + 30) / 2 = 20.
    EXPECT_EQ(average.peaks[0].intensity, 20.0);
    // "items" holds the roots only, with everything else nested in their children: two first
    // precursors in one run, one in the other.
    EXPECT_EQ(TreeDocument(first, TreeView::ByMass, false)["items"].size(), 2u);
    EXPECT_EQ(TreeDocument(second, TreeView::ByMass, false)["items"].size(), 1u);
}

TEST(LabelMatching, BlanksCollapseAndNearestLabelsComeFirst) {
    struct {
        const char* typed;
        const char* collapsed;
    } blanks[] = {{"", ""}, {"   ", ""}, {"a", "a"}, {" \tAverage  spectrum\nMS2 ", "Average spectrum MS2"}};
    // Tabs and line breaks count as blanks. Inner runs become one blank and those at the ends go,
    // so a text of blanks alone becomes empty.
    for (const auto& c : blanks)
        EXPECT_EQ(CollapseBlanks(c.typed), c.collapsed) << c.typed;

    std::vector<std::string> labels = {"Composite spectrum MS3 445.12,300.10", "2 at 0.20 mins",
                                       "Composite spectrum MS3 445.12,250.05", "2 at 0.20 mins"};
    // Case does not count against a label here. The two composite labels come in order of
    // nearness, and the scan labels are too far off to be offered at all.
    EXPECT_EQ(NearestTexts("composite spectrum ms3 445.12,300.1", labels),
              (std::vector<std::string>{"Composite spectrum MS3 445.12,300.10",
                                        "Composite spectrum MS3 445.12,250.05"}));
    // The third argument limits how many texts come back.
    EXPECT_EQ(NearestTexts("2 at 0.3 mins", labels, 1), std::vector<std::string>{"2 at 0.20 mins"});
    // Nothing in common: no suggestion rather than a random one.
    EXPECT_TRUE(NearestTexts("Nothing", labels).empty());
    // An empty list of candidates is allowed and gives an empty answer.
    EXPECT_TRUE(NearestTexts("x", {}).empty());
    // Two swapped neighbours are one typing error: nearer than a letter changed and one left out.
    EXPECT_EQ(NearestTexts("--titel", {"--time", "--title"}, 1), std::vector<std::string>{"--title"});
    // With 3 as the last argument nothing is near enough: the texts have 12 and 8 characters, so
    // they are at least four edits apart.
    EXPECT_EQ(NearestTexts("--frobnicate", {"--format"}, 1, 3), std::vector<std::string>{});
    // No suggestions give an empty text, and otherwise the text starts with a blank, so a caller
    // can append the result to a message without a test.
    EXPECT_EQ(DidYouMean({}), "");
    EXPECT_EQ(DidYouMean({"a"}), " (did you mean 'a'?)");
    EXPECT_EQ(DidYouMean({"a", "b"}), " (did you mean 'a' or 'b'?)");
    // Only the last two are joined by "or", and those before them by commas.
    EXPECT_EQ(DidYouMean({"a", "b", "c"}), " (did you mean 'a', 'b' or 'c'?)");
}
