// The bundled sample run, used when no run is named: its tree, its filters, and a composite with its
// labels in every format and as a plot that a person can open (test-output/host/sample/).
#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "formats/ReportFormats.h"

using namespace hosttest;

namespace {

// The bundled sample, not an override.
ProcessResult SucceedsOnSample(const std::vector<std::string>& args) {
    return Succeeds(args, {{"MSNAV_SAMPLE_RUN", ""}});
}

// The sample's experiments (examples/README.md) arranged by precursor mass.
const char* const kSampleSummary = "MS2 precursor 445.12\n"
                                   "|__MS3 precursor 300.10\n"
                                   "|  |__MS4 precursor 200.05\n"
                                   "|  |  |__Composite spectrum MS4 445.12,300.10,200.05\n"
                                   "|  |  |__Average spectrum MS4 445.12,300.10,200.05 (7-27)\n"
                                   "|  |__Composite spectrum MS3 445.12,300.10\n"
                                   "|  |__Average spectrum MS3 445.12,300.10 (6-36)\n"
                                   "|__MS3 precursor 356.18\n"
                                   "|  |__Composite spectrum MS3 445.12,356.18\n"
                                   "|  |__Average spectrum MS3 445.12,356.18 (16-28)\n"
                                   "|__Total composite spectrum for 445.12\n"
                                   "|__Average spectrum MS2 445.12 (5-25)\n"
                                   "MS2 precursor 523.28\n"
                                   "|__MS3 precursor 410.20\n"
                                   "|  |__Composite spectrum MS3 523.28,410.20\n"
                                   "|  |__Average spectrum MS3 523.28,410.20 (18-31)\n"
                                   "|__Average spectrum MS2 523.28 (8-30)\n"
                                   "MS2 precursor 612.35\n"
                                   "|__Average spectrum MS2 612.35 (13-38)\n"
                                   "MS2 precursor 788.90\n"
                                   "|__MS3 precursor 650.40\n"
                                   "|  |__MS4 precursor 520.30\n"
                                   "|  |  |__Composite spectrum MS4 788.90,650.40,520.30\n"
                                   "|  |  |__Average spectrum MS4 788.90,650.40,520.30 (12-34)\n"
                                   "|  |__Composite spectrum MS3 788.90,650.40\n"
                                   "|  |__Average spectrum MS3 788.90,650.40 (11-33)\n"
                                   "|__Average spectrum MS2 788.90 (10-32)\n"
                                   "MS2 precursor 955.47\n"
                                   "|__Single spectrum MS2 955.47 (23)\n"
                                   "MS2 precursor 1022.05\n"
                                   "|__MS3 precursor 701.33\n"
                                   "|  |__Composite spectrum MS3 1022.05,701.33\n"
                                   "|  |__Single spectrum MS3 1022.05,701.33 (40)\n"
                                   "|__Single spectrum MS2 1022.05 (39)\n";

} // namespace

TEST(HostSample, TreeAndFiltersOfTheBundledRun) {
    REQUIRE_MSNAV();
    // Read once, before the first run, and used for both tree checks.
    std::string date = DateLine();
    EXPECT_TRUE(IsSummary(SucceedsOnSample({"tree"}).out, kSampleSummary, date));
    EXPECT_EQ(SucceedsOnSample({"filters"}).out, "Composite spectrum MS4 445.12,300.10,200.05\n"
                                                 "Average spectrum MS4 445.12,300.10,200.05 (7-27)\n"
                                                 "Composite spectrum MS3 445.12,300.10\n"
                                                 "Average spectrum MS3 445.12,300.10 (6-36)\n"
                                                 "Composite spectrum MS3 445.12,356.18\n"
                                                 "Average spectrum MS3 445.12,356.18 (16-28)\n"
                                                 "Average spectrum MS2 445.12 (5-25)\n"
                                                 "Total composite spectrum for 445.12\n"
                                                 "Composite spectrum MS3 523.28,410.20\n"
                                                 "Average spectrum MS3 523.28,410.20 (18-31)\n"
                                                 "Average spectrum MS2 523.28 (8-30)\n"
                                                 "Average spectrum MS2 612.35 (13-38)\n"
                                                 "Composite spectrum MS4 788.90,650.40,520.30\n"
                                                 "Average spectrum MS4 788.90,650.40,520.30 (12-34)\n"
                                                 "Composite spectrum MS3 788.90,650.40\n"
                                                 "Average spectrum MS3 788.90,650.40 (11-33)\n"
                                                 "Average spectrum MS2 788.90 (10-32)\n"
                                                 "Composite spectrum MS3 1022.05,701.33\n");
    // The sample named explicitly gives the same.
    EXPECT_TRUE(IsSummary(SucceedsOnSample({"tree", SampleRun()}).out, kSampleSummary, date));
}

// The JSON document is the reference here: the expected CSV and the expected peak table are both
// built from its parsed peaks and labels, then compared with what the other runs printed. The
// values checked directly on the JSON anchor that comparison to the sample itself.
TEST(HostSample, CompositeFormatsAgreeAndThePlotShowsItsLabels) {
    REQUIRE_MSNAV();
    const std::string text = "Composite spectrum MS3 445.12,300.10";
    std::string dir = OutputDir("sample");
    std::string png = dir + "/sample-composite.png";
    // One run gives both the text report and the picture that is loaded at the end.
    std::string report = SucceedsOnSample({"spectrum", text, "--plot", png}).out;
    nlohmann::json json = nlohmann::json::parse(SucceedsOnSample({"spectrum", text, "--format", "json"}).out);
    std::string csv = SucceedsOnSample({"spectrum", text, "--format", "csv"}).out;

    EXPECT_EQ(json["kind"], "composite");
    EXPECT_EQ(json["filter"], "+ c NSI Full CMP ms3 445.12 300.10 [81.00-461.00]");
    // The extent of the last average member, the MS3 scans 6, 26 and 36.
    EXPECT_EQ(json["scans"], 3);
    // These fields cover the MS3 average alone, while the text report further down covers both
    // averages: it counts 6 scans and starts at 13.13 min, because MS2 scan 5 comes before scan 6.
    EXPECT_EQ(json["first_scan"], 6);
    EXPECT_EQ(json["last_scan"], 36);
    EXPECT_DOUBLE_EQ(json["first_time"].get<double>(), 13.16);
    EXPECT_DOUBLE_EQ(json["last_time"].get<double>(), 16.10);
    // Fatal on another size, because indexing a non-const JSON array past its end would add null
    // entries instead of failing.
    ASSERT_EQ(json["labels"].size(), 2u);
    EXPECT_EQ(json["labels"][0]["text"], "PM MS2");
    EXPECT_EQ(json["labels"][1]["text"], "PM MS3");
    // The label's mass only has to lie near the precursor's 300.10; the loop below matches it
    // exactly against a peak's m/z.
    EXPECT_NEAR(json["labels"][1]["mass"].get<double>(), 300.10, 0.01);
    // An empty peak list would leave the peak table empty and its comparison with the report's end
    // would pass without testing anything.
    ASSERT_GT(json["peaks"].size(), 100u);

    // CSV and text carry the same peaks and labels as the JSON.
    std::string expectedCsv = "mz,intensity,label\n";
    std::string peakLines;
    for (const auto& peak : json["peaks"]) {
        // Each peak is a two-element array, m/z first.
        double mz = peak[0], intensity = peak[1];
        std::string labels;
        // Exact comparison works because both numbers are parsed from the same document. Labels
        // that share a peak are joined by a blank in the JSON's order; a peak without a label
        // keeps an empty third column, so its row ends in a comma.
        for (const auto& label : json["labels"])
            if (label["mass"].get<double>() == mz)
                labels += (labels.empty() ? "" : " ") + label["text"].get<std::string>();
        // The texts agree only if the JSON's numbers parse back to doubles that print with the
        // same digits as in the CSV.
        expectedCsv += msnav::formats::ShortestNumber(mz) + "," + msnav::formats::ShortestNumber(intensity) +
                       "," + labels + "\n";
        // The report's columns are 14 and 16 wide, so 300.1 becomes six blanks and "300.1000".
        // With the newline a row normally takes 31 characters, well inside the buffer.
        char line[64];
        std::snprintf(line, sizeof line, "%14.4f%16.2f\n", mz, intensity);
        peakLines += line;
    }
    EXPECT_EQ(csv, expectedCsv);
    EXPECT_NE(report.find("Kind:    composite\nItem:    " + text + "\n"), std::string::npos) << report;
    // The text names every member scan, as the library's SCANS line does: the MS2 average's and the MS3
    // average's, and their times.
    EXPECT_NE(report.find("Scans:   6 (5-6,15,25-26,36)\nTimes:   13.13-16.10 min\nLabels:  2\n"),
              std::string::npos)
        << report;
    // With "-" as the output the library entry arrives on standard output, where it can be
    // searched directly.
    std::string library = SucceedsOnSample({"export", text, "--format", "mgf", "-o", "-"}).out;
    EXPECT_NE(library.find("\nSCANS=5-6,15,25-26,36\n"), std::string::npos) << library;
    // The peak table has to be the very end of the report, with nothing after its last row.
    EXPECT_EQ(report.substr(report.size() - peakLines.size()), peakLines);

    // The plot: a 1000 by 600 picture with blue sticks and the two red labels.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    // On failure cairo returns a surface in an error state, not a null pointer, so the status is
    // checked before the pixels are touched.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1000);
    EXPECT_EQ(cairo_image_surface_get_height(image), 600);
    long blue = 0, red = 0;
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1000; ++x) {
            // Rows are a stride apart, which may be more than 1000 pixels' worth of bytes. A pixel
            // is a 32-bit word in native byte order: on a little-endian machine p[0] is blue, p[1]
            // green and p[2] red.
            const unsigned char* p = data + y * cairo_image_surface_get_stride(image) + x * 4;
            // Each test adds 0 or 1. White fails both, having every channel high, and black fails
            // both, having every channel low.
            blue += p[0] > 120 && p[2] < 100;
            red += p[2] > 150 && p[1] < 90 && p[0] < 90;
        }
    // The pixel data belongs to the surface, so it is released only after the counting.
    cairo_surface_destroy(image);
    // Lower bounds out of 600,000 pixels, not exact counts, which leaves room for differences in
    // fonts and antialiasing.
    EXPECT_GT(blue, 3000);
    EXPECT_GT(red, 100);
}
