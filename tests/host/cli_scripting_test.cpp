// What scripts rely on: any scan in every output form, the run's header, the tree as JSON, dates that
// follow SOURCE_DATE_EPOCH, and outputs that do not depend on the reader's threads.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {} // namespace

// Scan 7's three requests share one expected text, so they may differ in the Item line alone.
// Comparing whole outputs instead of fragments also pins the column widths and decimals that a
// script may parse.
TEST(HostScripting, AnyScanByNumberOrByItsLabel) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // Scan 7 (MS3 445.12/300.10) three ways: by number, by its scan item label, and scan 8 by its single
    // spectrum label. The survey scan 1 is in no tree but has a number.
    const std::string scan7 = "Kind:    single\n"
                              "Item:    %s\n"
                              "Filter:  + c NSI Full ms3 445.12@cid35.00 300.10@cid35.00 [80.00-2000.00]\n"
                              "Scans:   1 (7)\n"
                              "Times:   0.70-0.70 min\n"
                              "Labels:  0\n"
                              "Peaks:   3 (centroid)\n"
                              "           m/z       intensity\n"
                              "      120.2500          150.00\n"
                              "      300.1250          200.00\n"
                              "      410.5000           30.00\n";
    // Works on a copy, so the template keeps its %s for the next call; 2 is the length of that
    // placeholder. The lambda's auto return type drops the reference that replace returns, so the
    // caller gets a string of its own and not a reference to the local text.
    auto named = [&](const std::string& item) {
        std::string text = scan7;
        return text.replace(text.find("%s"), 2, item);
    };
    // The Item line repeats how the spectrum was asked for: a number gives "scan 7", a label gives
    // the label. The third request has extra blanks in front of and after the 7, and must come
    // back with the label's normal spacing.
    EXPECT_EQ(Succeeds({"spectrum", run, "--scan", "7"}).out, named("scan 7"));
    EXPECT_EQ(Succeeds({"spectrum", run, "7 at 0.70 mins"}).out, named("7 at 0.70 mins"));
    EXPECT_EQ(Succeeds({"spectrum", run, "  7  at 0.70 mins"}).out, named("7 at 0.70 mins"));

    // CSV writes the shortest form of a number (200.5, not 200.5000), and a peak without a label
    // still ends in a comma, so its rows have three fields like the header.
    EXPECT_EQ(Succeeds({"spectrum", run, "Single spectrum MS2 520.30 (8)", "--format", "csv"}).out,
              "mz,intensity,label\n200.5,40,\n520.25,80,\n");
    // JSON keeps the peaks at full precision: 445.125 here, where a filter line shows two
    // decimals. The library compares numbers by value, so 1000 and 1000.0 would count as equal.
    nlohmann::json survey =
        nlohmann::json::parse(Succeeds({"spectrum", run, "--scan", "1", "--format", "json"}).out);
    EXPECT_EQ(survey["item"], "scan 1");
    EXPECT_EQ(survey["kind"], "single");
    EXPECT_EQ(survey["data_type"], "centroid");
    EXPECT_EQ(survey["first_time"], 0.1);
    EXPECT_EQ(survey["peaks"],
              nlohmann::json::parse("[[350.0, 1000.0], [445.125, 5000.0], [520.25, 800.0]]"));

    // Both the folder and the plot's name contain a blank, so the paths must reach msnav as single
    // arguments. The plot is checked for its opening tag alone, which leaves the drawing free to
    // change.
    std::string dir = OutputDir("scan plot");
    Succeeds({"spectrum", run, "--scan", "1", "-o", dir + "/scan.txt", "--plot", dir + "/scan 1.svg"});
    EXPECT_NE(msnavtest::ReadWholeFile(dir + "/scan 1.svg").find("<svg"), std::string::npos);

    // Status 1 is for a well-formed request that this run cannot meet, such as scan 99 of 11;
    // status 2 is for arguments that are wrong in themselves. A script can tell the two apart
    // without reading the message.
    struct Refused {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refused[] = {
        {{"spectrum", run, "--scan", "99"},
         1,
         "msnav: run '" + run + "' has no scan 99 (its scans are 1-11)\n"},
        {{"spectrum", run, "Single spectrum MS2 520.30 (8)", "--scan", "8"},
         2,
         "msnav: --scan and TEXT name two spectra: give one of them\n"},
        {{"spectrum", run, "--scan", "x"},
         2,
         "msnav: --scan: expected a whole number in decimal digits, got 'x' (msnav spectrum --help for "
         "usage)\n"},
    };
    // Standard output must stay empty on a refusal, so a script that pipes it gets no partial
    // spectrum. The last argument names the failing case in the test's report.
    for (const Refused& c : refused) {
        ProcessResult r = RunMsnav(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(HostScripting, InfoDescribesTheRunInTextAndJson) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // The size is read from the file itself, so a change in the fixture's length does not break
    // the expected text below.
    const std::string size = std::to_string(fs::file_size(run));
    // The figures have to agree among themselves: 3 + 5 + 3 scans make the 11 spectra, and the MSn
    // range starts at 0.20 because the scan at 0.10 is a survey scan.
    EXPECT_EQ(Succeeds({"info", run}).out, "File:             " + run +
                                               "\n"
                                               "Size:             " +
                                               size +
                                               " bytes\n"
                                               "Reader:           fast\n"
                                               "Spectra:          11 (MS1 3, MS2 5, MS3 3)\n"
                                               "Scans:            1-11\n"
                                               "Time range:       0.10-1.10 min\n"
                                               "Mass range:       80.00-2000.00 m/z\n"
                                               "MSn time range:   0.20-1.10 min\n"
                                               "Precursor range:  445.12-520.30 m/z\n"
                                               "Mass resolution:  0.3 m/z (default tolerance 0.3 m/z)\n"
                                               "Resolution from:  stated by the run\n"
                                               "Instrument:       Hybrid IT-FT\n"
                                               "Acquired:         2008-03-03T10:15:00Z\n"
                                               "Software:         msnav run builder 1.0\n");
    // JSON object keys are strings, so the MS orders appear as "1", "2" and "3" while their counts
    // stay numbers.
    nlohmann::json info = nlohmann::json::parse(Succeeds({"info", run, "--format", "json"}).out);
    EXPECT_EQ(info["scans_by_order"], nlohmann::json::parse(R"({"1": 3, "2": 5, "3": 3})"));
    EXPECT_EQ(info["size"].get<std::uintmax_t>(), fs::file_size(run));
    // The reference reader reads the same run and says so.
    nlohmann::json reference =
        nlohmann::json::parse(Succeeds({"info", run, "--backend", "reference", "--format", "json"}).out);
    EXPECT_EQ(reference["reader"], "reference");
    // With the reader's name made equal, the two documents are compared whole: a field that
    // differs, or that one reader leaves out, fails the test without being listed here.
    reference["reader"] = "fast";
    EXPECT_EQ(reference, info);
}

TEST(HostScripting, BothReadersNameTheSameSoftware) {
    REQUIRE_MSNAV();
    // A run converted by other tools lists them before its own writer: one named by its term, one with
    // no term at all (its id names it), and a ProteoWizard entry (the reference reader is that library,
    // and must not add itself to the list or drop the run's own entry).
    std::string run = msnavtest::ReadWholeFile(SmallRun());
    // The text must match what the fixture's writer produced, count included. The assertion stops
    // the test if it does not, since replace would throw on a position of npos.
    const std::string list = "<softwareList count=\"1\">";
    ASSERT_NE(run.find(list), std::string::npos);
    // The count goes from 1 to 4 because three entries are put in front of the run's own, which
    // stays in place after them. The closing tag of the list is therefore not part of the
    // replacement.
    run.replace(
        run.find(list), list.size(),
        "<softwareList count=\"4\">\n"
        "<software id=\"pwiz_3.0.9\" version=\"3.0.9\"><cvParam cvRef=\"MS\" accession=\"MS:1000615\" "
        "name=\"ProteoWizard software\" value=\"\"/></software>\n"
        "<software id=\"Xcalibur\" version=\"2.0.7\"><cvParam cvRef=\"MS\" accession=\"MS:1000532\" "
        "name=\"Xcalibur\" value=\"\"/></software>\n"
        "<software id=\"in-house\" version=\"\"></software>\n");
    std::string path = OutputDir("software") + "/converted.mzML";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before msnav opens it. Binary mode keeps the line ends as they were read.
    std::ofstream(path, std::ios::binary) << run;
    const std::string expected =
        "Software:         ProteoWizard software 3.0.9, Xcalibur 2.0.7, in-house, msnav run "
        "builder 1.0\n";
    for (const std::string backend : {"fast", "reference"}) {
        std::string out = Succeeds({"info", path, "--backend", backend}).out;
        // The comparison runs from "Software:" to the end of the output, so this must be the last
        // line. The in-house entry has an empty version and must leave no stray blank before its
        // comma.
        EXPECT_EQ(out.substr(out.find("Software:")), expected) << backend;
    }
}

TEST(HostScripting, TreeAsJsonInBothViews) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    nlohmann::json byMass = nlohmann::json::parse(Succeeds({"tree", run, "--format", "json"}).out);
    EXPECT_EQ(byMass["view"], "mass");
    EXPECT_EQ(byMass["scan_items"], false);
    // An assertion, not an expectation, because the lines below index into the first item.
    ASSERT_EQ(byMass["items"].size(), 3u);
    const nlohmann::json& first = byMass["items"][0];
    EXPECT_EQ(first["label"], "MS2 precursor 445.12");
    EXPECT_EQ(first["kind"], "precursor");
    // The data value is the whole number 445, while the label shows the precursor as 445.12.
    EXPECT_EQ(first["data"], 445);
    std::vector<std::string> children;
    // Label and kind are joined into one string per child, so a single comparison covers names,
    // kinds and order, and a failure prints the whole list.
    for (const auto& child : first["children"])
        children.push_back(child["label"].get<std::string>() + " (" + child["kind"].get<std::string>() + ")");
    EXPECT_EQ(children, (std::vector<std::string>{"MS3 precursor 250.05 (precursor)",
                                                  "MS3 precursor 300.10 (precursor)",
                                                  "Total composite spectrum for 445.12 (total composite)",
                                                  "Average spectrum MS2 445.12 (2-10) (average)"}));
    // With scan items the average's scans follow it, each with its number.
    nlohmann::json withScans =
        nlohmann::json::parse(Succeeds({"tree", run, "--items", "--format", "json"}).out);
    const nlohmann::json& scans = withScans["items"][0]["children"];
    // The four children seen above plus three scans make seven. The scans are siblings of the
    // average at index 3, not its children, so they take indexes 4 to 6 and run from scan 2 to
    // scan 10.
    ASSERT_EQ(scans.size(), 7u);
    EXPECT_EQ(scans[4]["label"], "2 at 0.20 mins");
    EXPECT_EQ(scans[4]["scan"], 2);
    EXPECT_EQ(scans[6]["scan"], 10);

    nlohmann::json byExperiment =
        nlohmann::json::parse(Succeeds({"tree", run, "--by-experiment", "--format", "json"}).out);
    EXPECT_EQ(byExperiment["view"], "experiment");
    // The experiment view lists its scans without --items being given, unlike the mass view above,
    // where the flag is false by default.
    EXPECT_EQ(byExperiment["scan_items"], true);
    EXPECT_EQ(byExperiment["items"].size(), 5u);
    EXPECT_EQ(byExperiment["items"][1]["children"][0]["kind"], "experiment precursor");
    EXPECT_EQ(byExperiment["items"][1]["children"][0]["children"][1]["scan"], 7);
}

TEST(HostScripting, DateLinesFollowSourceDateEpoch) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // The first epoch is 10:15 UTC on the day shown. A POSIX zone counts westward, so JST-9 is
    // nine hours ahead: 23:30 UTC would be 08:30 on March 4 there. EST5 is five hours behind, so
    // second 0 would fall on December 31, 1969.
    struct Case {
        std::string epoch;
        std::string tz;
        std::string date;
    } cases[] = {
        {"1204539300", "UTC0", "Monday, March 03, 2008"},
        // In UTC whatever the time zone: 23:30 UTC is already the next day east of Greenwich.
        {"1204587000", "JST-9", "Monday, March 03, 2008"},
        {"0", "EST5", "Thursday, January 01, 1970"},
    };
    for (const Case& c : cases) {
        std::string out = Succeeds({"tree", run}, {{"SOURCE_DATE_EPOCH", c.epoch}, {"TZ", c.tz}}).out;
        EXPECT_EQ(out.substr(0, out.find('\n')), c.date) << c.epoch;
    }
    // Empty is as unset: the clock.
    std::string out = Succeeds({"tree", run}, {{"SOURCE_DATE_EPOCH", ""}}).out;
    std::string date = out.substr(0, out.find('\n'));
    EXPECT_TRUE(date == DateLine() || IsSummary(out, out.substr(out.find("\n\n") + 2), date));
    // Not a count of seconds, or past what a date line can show: an error, not the clock's date unnoticed
    // nor an empty or negative year.
    EXPECT_EQ(Succeeds({"tree", run}, {{"SOURCE_DATE_EPOCH", "253402300799"}}).out.substr(0, 25),
              "Friday, December 31, 9999");
    // 253402300800 is one second past the value accepted above and would start the year 10000. The
    // longest entry does not fit in 64 bits, so overflow must be noticed and not wrapped. A
    // leading plus is refused here, although --scan accepts "+7".
    for (const std::string bad :
         {"soon", "-5", "-1", "+5", "12abc", "1e20", "12 34", " 12", "0x10", "253402300800",
          "67768036191676799", "9223372036854775807", "99999999999999999999999"}) {
        ProcessResult r = RunMsnav({"tree", run}, {{"SOURCE_DATE_EPOCH", bad}});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // a prefix. The newline count then holds the error to one line.
        EXPECT_EQ(r.err.rfind("msnav: SOURCE_DATE_EPOCH must be whole seconds", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Help still answers.
    EXPECT_EQ(RunMsnav({"tree", "--help"}, {{"SOURCE_DATE_EPOCH", "soon"}}).status, 0);
    // The printed pages carry the same date, and the same pages come out twice.
    std::string dir = OutputDir("epoch pages");
    std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", "1204539300"}};
    Succeeds({"print", run, "-o", dir + "/a.pdf"}, env);
    Succeeds({"print", run, "-o", dir + "/b.pdf"}, env);
    std::string a = msnavtest::ReadWholeFile(dir + "/a.pdf");
    // Two empty files would also compare equal, so the first is checked for content before the
    // comparison.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, msnavtest::ReadWholeFile(dir + "/b.pdf"));
}

// Numbers are read in decimal whatever they start with: no octal, no hexadecimal.
TEST(HostScripting, WholeNumbersAreDecimal) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    const std::string scan7 = Succeeds({"spectrum", run, "--scan", "7"}).out;
    // 7 is the same number in octal and in decimal, so these spellings show only that leading
    // zeros and a plus are accepted. The "010" below is the one that tells the bases apart.
    for (const std::string same : {"07", "007", "+7"})
        EXPECT_EQ(Succeeds({"spectrum", run, "--scan", same}).out, scan7) << same;
    // "010" is ten, not octal eight.
    EXPECT_NE(Succeeds({"spectrum", run, "--scan", "010"}).out.find("Item:    scan 10\n"), std::string::npos);
    // 8 is not an octal digit: a parser that guesses the base from the leading zero would stop
    // after the 0 and lose the 8.
    EXPECT_EQ(Succeeds({"tree", run, "--threads", "08"}).out, Succeeds({"tree", run}).out);
    // The expected text is a fragment, since each option words its message with its own name. The
    // empty address is no number, but it shares the outcome checked below: status 2 and nothing on
    // standard output.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"spectrum", run, "--scan", "0x7"}, "--scan: expected a whole number in decimal digits, got '0x7'"},
        {{"spectrum", run, "--scan", "7.0"}, "got '7.0'"},
        {{"spectrum", run, "--scan", "0b1"}, "got '0b1'"},
        {{"tree", run, "--threads", "0x2"}, "--threads: expected a whole number"},
        {{"tree", run, "--memory-budget", "0o17"}, "--memory-budget: expected a whole number"},
        {{"view", run, "--port", "0x1F90"},
         "--port: expected a whole number in decimal digits, got '0x1F90'"},
        {{"view", run, "--address", ""}, "--address: the address is empty"},
    };
    for (const Case& c : refused) {
        ProcessResult r = RunMsnav(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(HostScripting, ReaderThreadsChangeNothingButTheTime) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // The one-thread output is the reference for eight threads and for the default. Scan items are
    // included so that the order of single scans is compared too, not just the groups.
    std::string one = Succeeds({"tree", run, "--items", "--threads", "1"}).out;
    EXPECT_EQ(Succeeds({"tree", run, "--items", "--threads", "8"}).out, one);
    EXPECT_EQ(Succeeds({"tree", run, "--items"}).out, one);
    // These values miss the accepted range on either side or are no number. 65 is refused while 8
    // is taken above.
    for (const std::string bad : {"0", "-1", "65", "many"}) {
        ProcessResult r = RunMsnav({"tree", run, "--threads", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    }
}

// An accurate-mass run: two precursors half an m/z apart stay apart, the same precursor measured a few
// ppm off stays together, and info says how the resolution was told; --tolerance still overrides it.
TEST(HostScripting, AccurateMassRunsGroupTheirPrecursorsFinely) {
    REQUIRE_MSNAV();
    fixtures::RunSpec spec;
    spec.configurations = {{fixtures::kOrbitrap}};
    spec.scans = {fixtures::Ms1Scan(0.1, {{316.2012, 1e6}, {316.7027, 1e6}})};
    // The list already holds the survey scan, so the times are 0.3, 0.4 and 0.5 and the scans are
    // numbered 2, 3 and 4. Scans 2 and 4 lie 0.0006 m/z apart, about 2 ppm; scan 3 lies 0.5 away
    // from both.
    for (double precursor : {316.2012, 316.7027, 316.2018}) {
        fixtures::ScanSpec scan = fixtures::MsnScan(0.2 + 0.1 * (double)spec.scans.size(), {precursor},
                                                    {{150.0, 10.0}, {precursor, 50.0}});
        // With two decimals both 316.2012 and 316.2018 would read 316.20, and the small difference
        // this test depends on would be gone.
        scan.filterDecimals = 4;
        spec.scans.push_back(scan);
    }
    const std::string run = OutputDir("accurate-mass") + "/orbitrap.mzML";
    ASSERT_TRUE(fixtures::WriteRun(spec, run));

    const std::string info = Succeeds({"info", run}).out;
    EXPECT_NE(info.find("Mass resolution:  0.02 m/z (default tolerance 0.02 m/z)\n"
                        "Resolution from:  the analyzers of the MS1 scans: 1 accurate-mass\n"),
              std::string::npos)
        << info;
    nlohmann::json json = nlohmann::json::parse(Succeeds({"info", run, "--format", "json"}).out);
    // The run has four scans, but the three counts add up to 1: the survey scan alone decides the
    // resolution, and the MSn scans are left out.
    EXPECT_EQ(json["mass_resolution_basis"],
              nlohmann::json::parse(R"({"source": "analyzers", "ms_orders": [1, 1],
        "accurate_mass_scans": 1, "unit_resolution_scans": 0, "unnamed_scans": 0})"));

    // At the default tolerance of 0.02 the 0.0006 gap joins scans 2 and 4, while scan 3 keeps a
    // precursor of its own.
    const std::string tree = Succeeds({"tree", run}).out;
    EXPECT_NE(tree.find("MS2 precursor 316.20\n|__Average spectrum MS2 316.20 (2-4)\n"
                        "MS2 precursor 316.70\n|__Single spectrum MS2 316.70 (3)\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(Succeeds({"tree", run, "--tolerance", "0.6"})
                  .out.find("MS2 precursor 316.20\n|__Average spectrum "
                            "MS2 316.20 (2-4)\n"),
              std::string::npos);
    // The wider group carries the same "(2-4)" label as the narrow one, because scan 3 lies
    // between its ends. The absence of 316.70 is what shows that scan 3 was merged.
    EXPECT_EQ(Succeeds({"tree", run, "--tolerance", "0.6"}).out.find("316.70"), std::string::npos);
}
