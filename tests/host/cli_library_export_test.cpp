// msnav export to spectral libraries: MGF read back with OpenMS's FileConverter (an independent
// reader), compared with what msnav's spectrum command shows; MSP by its fields; the format chosen by
// the name or --format, and refused when neither says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "rawfile/rawfile.h"
#include "tests/support/Files.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

struct Peak {
    double mz;
    double intensity;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The composite and total composite labels of a run, in the order msnav filters lists them.
std::vector<std::string> LibraryLabels(const std::string& run) {
    std::vector<std::string> labels;
    for (const std::string& line : Lines(ExitsZero({"filters", run}).out))
        if (line.rfind("Composite spectrum ", 0) == 0 || line.rfind("Total composite spectrum ", 0) == 0)
            labels.push_back(line);
    return labels;
}

// The peaks of a label as msnav's spectrum command writes them (CSV: shortest-exact numbers).
std::vector<Peak> ReportedPeaks(const std::string& run, const std::string& label) {
    std::vector<Peak> peaks;
    std::vector<std::string> lines = Lines(ExitsZero({"spectrum", run, label, "--format", "csv"}).out);
    for (std::size_t i = 1; i < lines.size(); ++i)
        peaks.push_back({std::stod(lines[i]), std::stod(lines[i].substr(lines[i].find(',') + 1))});
    return peaks;
}

// The first precursor of a label: the first mass of "MS3 445.12,300.10", or the mass of "for 445.12".
double FirstPrecursor(const std::string& label) {
    const std::size_t at = label.rfind(' ');
    return std::stod(label.substr(at + 1));
}

// FileConverter's path: the test fails, never skips, when OpenMS is not installed.
std::string FileConverter() {
    for (const char* folder : {"/usr/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / "FileConverter"))
            return (fs::path(folder) / "FileConverter").string();
    return "";
}

std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The blocks of an MSP library: its lines, split at the empty lines.
std::vector<std::vector<std::string>> MspBlocks(const std::string& text) {
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : Lines(text)) {
        if (line.empty())
            blocks.emplace_back();
        else
            blocks.back().push_back(line);
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

} // namespace

TEST(HostLibraryExport, EveryCompositeOfTheRunReadsBackThroughOpenMS) {
    REQUIRE_MSNAV();
    const std::string converter = FileConverter();
    ASSERT_FALSE(converter.empty())
        << "OpenMS's FileConverter is not installed (scripts/setup.sh installs it)";
    const std::string dir = OutputDir("library export");
    const std::string mgf = dir + "/library.mgf", converted = dir + "/library-openms.mzML";
    ExitsZero({"export", SmallRun(), "--all", "-o", mgf});
    const std::string command = converter + " -in " + ShellQuoted(mgf) + " -out " + ShellQuoted(converted) +
                                " -no_progress > " + ShellQuoted(dir + "/converter.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << msnavtest::ReadWholeFile(dir + "/converter.log");

    const std::vector<std::string> labels = LibraryLabels(SmallRun());
    ASSERT_GE(labels.size(), 3u);
    CRawfile file(CString(converted.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file.GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    const runheader& header = stream->GetRunHeader().RunHeader();
    ASSERT_EQ(header.nLastScan - header.nFirstScan + 1, (int)labels.size()) << "one block a composite";
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const int number = header.nFirstScan + (int)k;
        const CScanEvent event = stream->GetScanEvent(stream->GetScanIndex(number));
        ASSERT_EQ(event.NumReactions(), 1) << labels[k];
        EXPECT_NEAR(event.Reaction(0).GetPrecursorMass(), FirstPrecursor(labels[k]), 1e-9) << labels[k];
        std::unique_ptr<CRawScan> scan(stream->GetScan(number));
        ASSERT_NE(scan, nullptr);
        const std::vector<Peak> expected = ReportedPeaks(SmallRun(), labels[k]);
        ASSERT_EQ(scan->GetNumPeaks(), (int)expected.size()) << labels[k];
        for (int i = 0; i < scan->GetNumPeaks(); ++i) {
            // The library writes m/z with five decimals and intensities with six significant digits
            // (which OpenMS keeps as 32-bit floats).
            EXPECT_NEAR(scan->GetPeaks()[i].dMass, expected[(size_t)i].mz, 5e-6) << labels[k];
            EXPECT_NEAR(scan->GetPeaks()[i].dIntensity, expected[(size_t)i].intensity,
                        1e-5 * expected[(size_t)i].intensity)
                << labels[k];
        }
    }
    // The blocks carry what OpenMS does not keep: the MS order and the source scans.
    const std::string text = msnavtest::ReadWholeFile(mgf);
    EXPECT_NE(
        text.find("TITLE=Composite spectrum MS3 445.12,300.10 (run " +
                  fs::path(SmallRun()).filename().string() +
                  ")\nPEPMASS=445.12000\nMSLEVEL=3\nIONMODE=positive\nRTINSECONDS=30\nSCANS=2-3,6-7,10\n"),
        std::string::npos)
        << text;
}

TEST(HostLibraryExport, OneCompositeAsMspHasItsFieldsAndPeaks) {
    REQUIRE_MSNAV();
    const std::string label = "Composite spectrum MS3 445.12,300.10";
    const std::string msp = OutputDir("library msp") + "/one.msp";
    ExitsZero({"export", SmallRun(), label, "-o", msp});
    const auto blocks = MspBlocks(msnavtest::ReadWholeFile(msp));
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<std::string>& block = blocks[0];
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(block[0], "Name: " + label);
    EXPECT_EQ(block[1], "Spectrum_type: MS3");
    EXPECT_EQ(block[2], "PrecursorMZ: 445.12000");
    EXPECT_EQ(block[3], "Ion_mode: P");
    EXPECT_EQ(block[4], "Collision_energy: 35");
    EXPECT_EQ(block[5], "Instrument: Hybrid IT-FT");
    EXPECT_EQ(
        block[6].rfind("Comment: Run=\"" + fs::path(SmallRun()).filename().string() +
                           "\" Precursors=445.12000,300.10000 RetentionTime=30 Scans=2-3,6-7,10 Filter=\"",
                       0),
        0u)
        << block[6];
    const std::vector<Peak> expected = ReportedPeaks(SmallRun(), label);
    ASSERT_EQ(block[7], "Num peaks: " + std::to_string(expected.size()));
    ASSERT_EQ(block.size(), 8 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::istringstream line(block[8 + i]);
        double mz = 0.0, intensity = 0.0;
        line >> mz >> intensity;
        EXPECT_NEAR(mz, expected[i].mz, 5e-6);
        EXPECT_NEAR(intensity, expected[i].intensity, 5e-6 * expected[i].intensity);
    }
}

// The name says the format, --format says it for a name that does not; standard output takes libraries.
TEST(HostLibraryExport, FormatFollowsTheNameOrTheOption) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("library formats");
    const std::string label = "Composite spectrum MS3 445.12,300.10";
    const std::string mgf = ExitsZero({"export", SmallRun(), label, "-o", "-", "--format", "mgf"}).out;
    EXPECT_EQ(mgf.rfind("BEGIN IONS\nTITLE=" + label, 0), 0u) << mgf;
    ExitsZero({"export", SmallRun(), label, "-o", dir + "/upper.MGF"});
    EXPECT_EQ(msnavtest::ReadWholeFile(dir + "/upper.MGF"), mgf);
    ExitsZero({"export", SmallRun(), label, "-o", dir + "/library.txt", "--format", "msp"});
    EXPECT_EQ(msnavtest::ReadWholeFile(dir + "/library.txt").rfind("Name: " + label, 0), 0u);
    // A device has no extension to go by: the default format, as for standard output.
    ExitsZero({"export", SmallRun(), label, "-o", "/dev/null"});

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"export", SmallRun(), label, "-o", dir + "/x.txt"},
         "msnav: cannot tell from the name '" + dir +
             "/x.txt' what to write: end it in .mzml, .mgf or .msp, or say --format mzml, mgf or msp\n"},
        {{"export", SmallRun(), label, "-o", dir + "/x.mgf", "--format", "mzxml"},
         "msnav: --format: expected mzml, mgf or msp, got 'mzxml'\n"},
        {{"export", SmallRun(), "--all", "--kind", "averages", "-o", dir + "/x.mzML"},
         "msnav: --kind: 'averages' is not a kind of spectrum: give single, average, composite, total or all "
         "(several with commas)\n"},
        {{"export", SmallRun(), "--all", "--kind", "", "-o", dir + "/x.mzML"},
         "msnav: --kind: an empty kind is not a kind of spectrum: give single, average, composite, total or "
         "all "
         "(several with commas)\n"},
    };
    for (const Refusal& r : refusals) {
        ProcessResult result = RunMsnav(r.args);
        EXPECT_EQ(result.status, 2) << r.message;
        EXPECT_EQ(result.err, r.message);
    }
    EXPECT_FALSE(fs::exists(dir + "/x.txt"));
    EXPECT_FALSE(fs::exists(dir + "/x.mzML"));
}
