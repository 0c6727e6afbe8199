/*
 * Compares the text, CSV and JSON forms of one sample report with their exact expected output,
 * then covers empty, mixed and shortened cases. SampleReport builds a complete report, and the
 * tests alter their own copy before formatting it. Since whole outputs are compared, a change of
 * spacing, key order or number format fails here and has to be made on purpose.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "formats/ReportFormats.h"
#include "session/HostError.h"

using namespace msnav::session;
using namespace msnav::formats;

namespace {

// The extent (2 scans, 5 to 9, from 1.5 min) deliberately disagrees with the members (5 scans, 3
// to 9, from 1.25 min), so the output shows which of the two a format used.
SpectrumReport SampleReport() {
    SpectrumReport r;
    r.run = "/data/run 1.mzML";
    r.kind = "composite";
    r.item = "Composite spectrum MS3 445.12,300.10";
    r.filter = "+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]";
    r.scans = 2;
    r.firstScan = 5;
    r.lastScan = 9;
    r.firstTime = 1.5;
    r.lastTime = 2.25;
    r.members.scans = {3, 5, 6, 7, 9};
    r.members.firstTime = 1.25;
    r.members.lastTime = 2.25;
    r.members.centroidScans = 5;
    // Label masses equal peak masses exactly, which lets the CSV put them on the same row; the
    // peak at 150.25 stays without a label.
    r.labels = {{300.1, 50.5, "PM MS3"}, {445.12, 1200.0, "PM MS2"}};
    r.peaks = {{150.25, 10.0}, {300.1, 50.5}, {445.12, 1200.0}};
    return r;
}

} // namespace

TEST(HostReportFormats, TextListsExtentLabelsAndPeaks) {
    // Scans and times come from the members, with 5, 6, 7 folded into "5-7". Masses have four
    // decimals and intensities two, so this form rounds, unlike CSV and JSON.
    EXPECT_EQ(FormatReportText(SampleReport()),
              "Kind:    composite\n"
              "Item:    Composite spectrum MS3 445.12,300.10\n"
              "Filter:  + c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]\n"
              "Scans:   5 (3,5-7,9)\n"
              "Times:   1.25-2.25 min\n"
              "Labels:  2\n"
              "      300.1000           50.50  PM MS3\n"
              "      445.1200         1200.00  PM MS2\n"
              "Peaks:   3 (centroid)\n"
              "           m/z       intensity\n"
              "      150.2500           10.00\n"
              "      300.1000           50.50\n"
              "      445.1200         1200.00\n");
}

TEST(HostReportFormats, CsvPutsLabelsOnTheirPeaksWithExactNumbers) {
    SpectrumReport r = SampleReport();
    // A third has no finite decimal form, so the row shows whether enough digits are written to
    // read the same double back. Rows follow the order of the peaks in the report.
    r.peaks.push_back({1000.0 / 3.0, 1e7});
    r.labels.push_back({1000.0 / 3.0, 1e7, "MS2"});
    r.labels.push_back({1000.0 / 3.0, 1e7, "a,\"b\""}); // two labels on one peak, one needing quotes
    // An unlabelled peak keeps its trailing comma. Two labels on one peak are joined by a space,
    // and the field is then quoted with its inner quotes doubled.
    EXPECT_EQ(FormatReportCsv(r), "mz,intensity,label\n"
                                  "150.25,10,\n"
                                  "300.1,50.5,PM MS3\n"
                                  "445.12,1200,PM MS2\n"
                                  "333.3333333333333,1e+07,\"MS2 a,\"\"b\"\"\"\n");
}

TEST(HostReportFormats, JsonHasTheDocumentedKeysAndReadsBack) {
    SpectrumReport report = SampleReport();
    report.facts.msLevel = 3;
    report.facts.polarity = "positive";
    // The second precursor has charge 0, no activation and a NaN energy; each is written as null,
    // as JSON has no NaN.
    report.facts.precursors = {{445.123456789, 2, "cid", 35.0},
                               {300.1, 0, "", std::numeric_limits<double>::quiet_NaN()}};
    report.facts.nativeIds = {"scan=3", "scan=5", "scan=6", "scan=7", "scan=9"};
    std::string text = FormatReportJson(report);
    // Here the extent fills "scans", "first_scan" and "first_time", while the members appear in
    // "member_scans". The keys are not in alphabetical order, which a plain nlohmann::json object
    // would impose.
    EXPECT_EQ(text, R"({
  "item": "Composite spectrum MS3 445.12,300.10",
  "run": "/data/run 1.mzML",
  "kind": "composite",
  "filter": "+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]",
  "data_type": "centroid",
  "scans": 2,
  "first_scan": 5,
  "last_scan": 9,
  "first_time": 1.5,
  "last_time": 2.25,
  "ms_level": 3,
  "polarity": "positive",
  "precursors": [
    {
      "mz": 445.123456789,
      "charge": 2,
      "activation": "cid",
      "energy": 35.0
    },
    {
      "mz": 300.1,
      "charge": null,
      "activation": null,
      "energy": null
    }
  ],
  "member_scans": [
    3,
    5,
    6,
    7,
    9
  ],
  "native_ids": [
    "scan=3",
    "scan=5",
    "scan=6",
    "scan=7",
    "scan=9"
  ],
  "labels": [
    {
      "mass": 300.1,
      "intensity": 50.5,
      "text": "PM MS3"
    },
    {
      "mass": 445.12,
      "intensity": 1200.0,
      "text": "PM MS2"
    }
  ],
  "peaks": [
    [
      150.25,
      10.0
    ],
    [
      300.1,
      50.5
    ],
    [
      445.12,
      1200.0
    ]
  ]
}
)");
    nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["peaks"][2][0].get<double>(), 445.12);
}

TEST(HostReportFormats, EmptySpectrumAndFormatNames) {
    SpectrumReport r;
    r.kind = "average";
    EXPECT_EQ(FormatReportCsv(r), "mz,intensity,label\n");
    nlohmann::json json = nlohmann::json::parse(FormatReportJson(r));
    // Empty lists must be written as [], not null or left out, so a reader can loop over them
    // unchecked.
    EXPECT_TRUE(json["labels"].is_array() && json["labels"].empty());
    EXPECT_TRUE(json["peaks"].is_array() && json["peaks"].empty());
    EXPECT_EQ(ParseReportFormat("--format", "csv"), ReportFormat::Csv);
    EXPECT_EQ(ParseReportFormat("--format", "json"), ReportFormat::Json);
    EXPECT_EQ(ParseReportFormat("--format", "text"), ReportFormat::Text);
    // Format names are case-sensitive, unlike the file extensions of plots.
    EXPECT_THROW(ParseReportFormat("--format", "JSON"), UsageError);
    EXPECT_THROW(ParseReportFormat("--format", "xml"), UsageError);
}

// The member list is the libraries' SCANS text; cut short for a title, it keeps whole ranges and the last
// scan.
TEST(HostReportFormats, MemberScanListsAndTheirShortForms) {
    struct Case {
        std::vector<int> scans;
        std::size_t most;
        const char* text;
    };
    // The first list is unsorted and holds 6 twice; the result is sorted without the repeat. The
    // limit counts the shortened text with its dots and last scan: at 14, "5-7,15,...,36" takes 13
    // characters and fits, while adding "25-27," would make 19. A single range stays whole even
    // when it is longer than the limit.
    const Case cases[] = {
        {{36, 5, 6, 7, 15, 25, 26, 27, 6}, std::string::npos, "5-7,15,25-27,36"},
        {{5, 6, 7, 15, 25, 26, 27, 36}, 15, "5-7,15,25-27,36"},
        {{5, 6, 7, 15, 25, 26, 27, 36}, 14, "5-7,15,...,36"},
        {{5, 6, 7, 15, 25, 26, 27, 36}, 3, "5-7,...,36"}, // the first range whatever the room
        {{1000, 1001, 1002}, 4, "1000-1002"},
        {{}, 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberScanList(c.scans, c.most), c.text) << c.most;
}

// A sum of centroid and profile scans reports itself as centroid, saying what it was made of; a spectrum
// of no scan says so rather than printing an extent it does not have.
TEST(HostReportFormats, TextOfAMixedSumAndOfASpectrumOfNoScan) {
    SpectrumReport mixed = SampleReport();
    mixed.members.profileScans = 2;
    mixed.members.centroidScans = 3;
    // The 3 after "Peaks:" counts peaks; the scan counts follow in the brackets. The line breaks
    // in the search text pin the whole line.
    EXPECT_NE(
        FormatReportText(mixed).find("\nPeaks:   3 (centroid: 3 centroid and 2 profile scans summed)\n"),
        std::string::npos)
        << FormatReportText(mixed);
    SpectrumReport none = SampleReport();
    // Clearing the members leaves the extent at 2 scans, which the text must not fall back to.
    none.members = {};
    EXPECT_NE(FormatReportText(none).find("\nScans:   0\nTimes:   none\n"), std::string::npos);
}
