// msnav print: the tree summary as PDF pages, read back as text with pdftotext.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Runs of blanks as one blank: pdftotext finds word gaps, not the blanks that were drawn.
std::string SingleBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// The PDF's text, one entry per non-empty line, blanks trimmed at both ends and runs of blanks made one.
std::vector<std::string> PdfLines(const std::string& pdf) {
    std::string command = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pipe)
        ::pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t begin = line.find_first_not_of(" \f");
        if (begin == std::string::npos)
            continue;
        lines.push_back(SingleBlanks(line.substr(begin, line.find_last_not_of(' ') - begin + 1)));
    }
    return lines;
}

} // namespace

TEST(HostPrintCommand, TreeSummaryPrintedUnderTheTitle) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("print \u00fc");
    std::string pdf = dir + "/summary \u00e9.pdf";
    std::string date = DateLine();
    ProcessResult r = RunMsnav({"print", SmallRun(), "--title", "Sample r\u00fcn", "-o", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = PdfLines(pdf);
    ASSERT_GE(lines.size(), 3u);
    if (lines[2] != date)
        date = DateLine(); // printed just after midnight
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Page 1 of 1", "Sample r\u00fcn", date, "MS2 precursor 445.12", "|__MS3 precursor 250.05",
                  "| |__Composite spectrum MS3 445.12,250.05", "| |__Single spectrum MS3 445.12,250.05 (4)",
                  "|__MS3 precursor 300.10", "| |__Composite spectrum MS3 445.12,300.10",
                  "| |__Average spectrum MS3 445.12,300.10 (3-7)", "|__Total composite spectrum for 445.12",
                  "|__Average spectrum MS2 445.12 (2-10)", "MS2 precursor 445.52",
                  "|__Single spectrum MS2 445.52 (11)", "MS2 precursor 520.30",
                  "|__Single spectrum MS2 520.30 (8)"}));
    // Without a title the run's file name heads the pages.
    std::string untitled = dir + "/untitled.pdf";
    ASSERT_EQ(RunMsnav({"print", SmallRun(), "-o", untitled}).status, 0);
    std::vector<std::string> plain = PdfLines(untitled);
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[1], fs::path(SmallRun()).filename().string());

    // The view by experiment has no precursor or summary items for the summary: its own items are
    // printed under the title, the date after them.
    std::string byExperiment = dir + "/by experiment.pdf";
    ProcessResult experiment =
        RunMsnav({"print", SmallRun(), "--by-experiment", "--title", "T", "-o", byExperiment},
                 {{"SOURCE_DATE_EPOCH", "1204539300"}});
    ASSERT_EQ(experiment.status, 0) << experiment.err;
    EXPECT_EQ(
        PdfLines(byExperiment),
        (std::vector<std::string>{"Page 1 of 1", "T", "Precursor 445.12", "2 at 0.20 mins", "6 at 0.60 mins",
                                  "10 at 1.00 mins", "Precursor 445.12", "Precursor 300.10", "3 at 0.30 mins",
                                  "7 at 0.70 mins", "Precursor 445.12", "Precursor 250.05", "4 at 0.40 mins",
                                  "Precursor 520.30", "8 at 0.80 mins", "Precursor 445.52", "11 at 1.10 mins",
                                  "Monday, March 03, 2008"}));
}
