// msnav spectrum on a run-builder run whose spectra sum and average exactly, so that whole outputs can
// be written down: the composite of 445.12/300.10 is the MS2 average (scans 2, 6, 10) plus the MS3
// average (scans 3, 7).
#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Item texts as msnav lists them. The masses in them are those of the precursors (445.12, 300.10),
// while the matching peaks of the run lie at 445.125 and 300.125, so the two sets of numbers below
// differ on purpose.
const char* const kComposite = "Composite spectrum MS3 445.12,300.10";
const char* const kTotal = "Total composite spectrum for 445.12";
// The brackets hold the first and last scan of the group, not a full range: the MS3 scans 3, 4 and
// 7 fall between 2 and 10 but are no part of this average.
const char* const kAverage = "Average spectrum MS2 445.12 (2-10)";

using msnavtest::ReadWholeFile;

} // namespace

// The two averages have no peak in common (150.5, 445.125 and 600.25 come from MS2; 120.25,
// 300.125 and 410.5 from MS3), so the sum keeps each intensity as it was. The whole text is
// compared, column widths included: a change of layout breaks this test as surely as a change of
// values.
TEST(HostSpectrumCommand, CompositeAsTextWithPrecursorLabels) {
    REQUIRE_MSNAV();
    EXPECT_EQ(Succeeds({"spectrum", SmallRun(), kComposite}).out,
              "Kind:    composite\n"
              "Item:    Composite spectrum MS3 445.12,300.10\n"
              "Filter:  + c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]\n"
              "Scans:   5 (2-3,6-7,10)\n" // the MS2 average's scans and the MS3 average's
              "Times:   0.20-1.00 min\n"
              "Labels:  2\n"
              "      445.1250          600.00  PM MS2\n"
              "      300.1250          300.00  PM MS3\n"
              "Peaks:   6 (centroid)\n"
              "           m/z       intensity\n"
              "      120.2500          100.00\n"
              "      150.5000          200.00\n"
              "      300.1250          300.00\n"
              "      410.5000           20.00\n"
              "      445.1250          600.00\n"
              "      600.2500           90.00\n");
}

// In the normalised case the MS3 base peak is 300, so its average is doubled to reach 600 and then
// halved with the rest: 120.25 goes 100, 200, 100 and ends unchanged. The MS2 peaks are only
// halved: 600 becomes 300 and 90 becomes 45.
TEST(HostSpectrumCommand, CsvOfAverageCompositeAndNormalisedComposite) {
    REQUIRE_MSNAV();
    struct Case {
        std::vector<std::string> args;
        const char* csv;
    } cases[] = {
        {{kAverage},
         "mz,intensity,label\n"
         "150.5,200,\n"
         "445.125,600,\n"
         "600.25,90,\n"},
        {{kComposite},
         "mz,intensity,label\n"
         "120.25,100,\n"
         "150.5,200,\n"
         "300.125,300,PM MS3\n"
         "410.5,20,\n"
         "445.125,600,PM MS2\n"
         "600.25,90,\n"},
        // Normalised: the MS3 average is scaled to the MS2 average's base peak (600), the sum halved,
        // and the intense peaks of each component are labelled with their MS level (the precursor peak of
        // the first stage with the level before it).
        {{kComposite, "--normalize"},
         "mz,intensity,label\n"
         "120.25,100,MS3\n"
         "150.5,100,MS2\n"
         "300.125,300,MS3\n"
         "410.5,20,MS3\n"
         "445.125,300,MS1\n"
         "600.25,45,MS2\n"},
    };
    // The item text has to follow the run directly, as the positional argument after it; a case's
    // own options come next and the format last.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"spectrum", SmallRun()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--format", "csv"});
        EXPECT_EQ(Succeeds(args).out, c.csv) << c.args[0];
    }
}

TEST(HostSpectrumCommand, JsonOfTheTotalComposite) {
    REQUIRE_MSNAV();
    // The MS2 average, the single MS3 scan 4 and the MS3 average of 300.10; the extent is that of the
    // last average member.
    nlohmann::json expected = {
        {"item", kTotal},
        {"run", SmallRun()},
        {"kind", "total composite"},
        {"filter", "+ c NSI Full TCMP ms2 445.12 [80.00-2000.00]"},
        {"data_type", "centroid"},
        {"scans", 2},
        {"first_scan", 3},
        {"last_scan", 7},
        {"first_time", 0.3},
        {"last_time", 0.7},
        {"ms_level", 2},
        {"polarity", "positive"},
        {"precursors", {{{"mz", 445.12}, {"charge", nullptr}, {"activation", "cid"}, {"energy", 35.0}}}},
        {"member_scans", {2, 3, 4, 6, 7, 10}},
        {"native_ids",
         {"controllerType=0 controllerNumber=1 scan=2", "controllerType=0 controllerNumber=1 scan=3",
          "controllerType=0 controllerNumber=1 scan=4", "controllerType=0 controllerNumber=1 scan=6",
          "controllerType=0 controllerNumber=1 scan=7", "controllerType=0 controllerNumber=1 scan=10"}},
        {"labels",
         {{{"mass", 445.125}, {"intensity", 600.0}, {"text", "PM MS2"}},
          {{"mass", 250.0625}, {"intensity", 140.0}, {"text", "PM MS3"}},
          {{"mass", 300.125}, {"intensity", 300.0}, {"text", "PM MS3"}}}},
        {"peaks",
         {{110.5, 70.0},
          {120.25, 100.0},
          {150.5, 200.0},
          {250.0625, 140.0},
          {300.125, 300.0},
          {410.5, 20.0},
          {445.125, 600.0},
          {600.25, 90.0}}},
    };
    // Six of the eight expected peaks are those of the composite; 110.5 and 250.0625 come from
    // scan 4. The count of 2 scans covers only 3 and 7, whereas member_scans lists all six that
    // contribute.
    std::string out = Succeeds({"spectrum", SmallRun(), kTotal, "--format", "json"}).out;
    nlohmann::json json = nlohmann::json::parse(out);
    // Numbers compare by value, so 600 and 600.0 are equal here, but the order of the keys is not
    // seen, since this json type keeps its keys sorted.
    EXPECT_EQ(json, expected) << out;
    std::vector<std::string> keys;
    // Parsed a second time into the type that keeps keys in document order, because the order in
    // which they are written is checked too.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(out);
    for (auto it = ordered.begin(); it != ordered.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"item", "run", "kind", "filter", "data_type", "scans", "first_scan",
                                        "last_scan", "first_time", "last_time", "ms_level", "polarity",
                                        "precursors", "member_scans", "native_ids", "labels", "peaks"}));
}

TEST(HostSpectrumCommand, OutputAndPlotFilesAtPathsWithBlanksAndAccents) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("spectrum files \u00e5");
    std::string csv = dir + "/comp\u00f6site out.csv";
    std::string png = dir + "/comp\u00f6site plot.png";
    std::string svg = dir + "/comp\u00f6site plot.svg";
    // The upper-case extension must select the PDF writer just as a lower-case one would; the
    // file's first bytes are checked below.
    std::string pdf = dir + "/comp\u00f6site plot.PDF";
    ProcessResult r =
        Succeeds({"spectrum", SmallRun(), kComposite, "--format", "csv", "-o", csv, "--plot", png});
    EXPECT_EQ(r.out, "");
    // The file must hold exactly what the same command prints without -o.
    EXPECT_EQ(ReadWholeFile(csv), Succeeds({"spectrum", SmallRun(), kComposite, "--format", "csv"}).out);

    // Cairo returns an error surface rather than null when the file can't be read, so the status
    // tells whether the PNG decoded, and destroying the surface is valid either way.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1000);
    cairo_surface_destroy(image);

    Succeeds({"spectrum", SmallRun(), kComposite, "--plot", svg});
    Succeeds({"spectrum", SmallRun(), kComposite, "--plot", pdf});
    // The tag may stand after an XML declaration, so it is searched for anywhere; the PDF
    // signature must be at position 0, which is all that rfind with 0 tests.
    EXPECT_NE(ReadWholeFile(svg).find("<svg"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(pdf).rfind("%PDF-", 0), 0u);
}

TEST(HostSpectrumCommand, ProfileDataIsReportedAndPlottedAsATrace) {
    REQUIRE_MSNAV();
    fixtures::RunSpec run;
    for (int i = 0; i < 3; ++i) {
        fixtures::ScanSpec scan;
        scan.msOrder = 2;
        scan.time = 1.0 + i;
        scan.chain = {500.25};
        scan.profile = true;
        // 81 points from 300 to 320 in steps of 0.25, which binary floating point holds exactly.
        // All three scans share this grid, so averaging goes point by point and still gives 81.
        // The top is at k = 40, where d is 0 and the intensity is 1000, 2000 or 3000.
        for (int k = 0; k <= 80; ++k) {
            double mz = 300.0 + k * 0.25;
            double d = mz - 310.0;
            scan.peaks.push_back({mz, (i + 1) * 1000.0 / (1.0 + d * d)});
        }
        run.scans.push_back(scan);
    }
    std::string path = fixtures::TempPath("profile run.mzML");
    ASSERT_TRUE(fixtures::WriteRun(run, path));
    std::string dir = OutputDir("profile");
    std::string png = dir + "/average.png";
    std::string out = Succeeds({"spectrum", path, "Average spectrum MS2 500.25 (1-3)", "--plot", png}).out;
    EXPECT_NE(out.find("Kind:    average\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Peaks:   81 (profile)\n"), std::string::npos) << out;
    // The average of 1000, 2000 and 3000 at the top of the trace.
    EXPECT_NE(out.find("      310.0000         2000.00\n"), std::string::npos) << out;

    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(image);
}

TEST(HostSpectrumCommand, DiscoveryOptionsRebuildTheTextsOfATreeMadeWithThem) {
    REQUIRE_MSNAV();
    // At 0.5 the MS2 scan of 445.52 (11) joins the group of 445.12; its average only exists so.
    const std::string text = "Average spectrum MS2 445.12 (2-11)";
    // 250.05 has a composite but no average line, as scan 4 is its only MS3 scan.
    EXPECT_EQ(Succeeds({"filters", SmallRun(), "--tolerance", "0.5"}).out,
              "Composite spectrum MS3 445.12,250.05\n"
              "Composite spectrum MS3 445.12,300.10\n"
              "Average spectrum MS3 445.12,300.10 (3-7)\n"
              "Average spectrum MS2 445.12 (2-11)\n"
              "Total composite spectrum for 445.12\n");
    // Four scans are averaged instead of three. The intensity at 445.125 falls from 600 to 1800 /
    // 4 = 450, as scan 11 has no such peak; its own peak of 60 at 445.5 becomes 15, and its 30 at
    // 150.5 makes (600 + 30) / 4 = 157.5.
    EXPECT_EQ(Succeeds({"spectrum", SmallRun(), text, "--tolerance", "0.5", "--format", "csv"}).out,
              "mz,intensity,label\n"
              "150.5,157.5,\n"
              "445.125,450,\n"
              "445.5,15,\n"
              "600.25,67.5,\n");
    // With the default tolerance the group ends at scan 10, so the same text names no item and the
    // command fails: the discovery options must be repeated with each command that uses such a
    // text.
    EXPECT_EQ(RunMsnav({"spectrum", SmallRun(), text}).status, 1);
    // A time window from 0.5 minutes leaves the MS2 scans 6, 10, 11 and the MS3 scan 7.
    EXPECT_EQ(
        Succeeds({"filters", SmallRun(), "--time", "0.5:", "--mass", "445:446", "--tolerance", "0.5"}).out,
        "Composite spectrum MS3 445.12,300.10\n"
        "Average spectrum MS2 445.12 (6-11)\n");
}
