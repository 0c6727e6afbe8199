// Names and run contents taken as data: line breaks and terminal controls stay escaped on their own line
// in every message and text report, and file names that are not UTF-8 open and are written by their own
// bytes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Replace(std::string& doc, const std::string& from, const std::string& to) {
    const std::size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    doc.replace(at, from.size(), to);
}

// The lines of text that start with prefix.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// No byte below a blank but the line ends, and no DEL: nothing a terminal obeys.
bool OnlyPrintable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return ((unsigned char)c < 0x20 && c != '\n') || (unsigned char)c == 0x7F;
    });
}

} // namespace

TEST(HostForgedLines, ARunNamedWithALineBreakGivesOneLine) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("forged names");
    const std::string name = dir + "/x\nmsnav: warning: forged\x1b[2J.mzML";
    ProcessResult r = RunMsnav({"tree", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(OnlyPrintable(r.err)) << r.err;
    EXPECT_NE(r.err.find("x\\nmsnav: warning: forged\\x1B[2J.mzML"), std::string::npos) << r.err;
}

// Character references in the run: a line break in the instrument model, in a filter string and in the id
// of a damaged scan.
TEST(HostForgedLines, RunContentsStayOnTheirLines) {
    REQUIRE_MSNAV();
    std::string doc = ReadAll(SmallRun());
    Replace(doc, "value=\"Hybrid IT-FT\"", "value=\"Hybrid&#10;Instrument:      forged&#27;[2J\"");
    Replace(doc, "ms3 445.12@cid35.00 300.10@cid35.00 [80.00-2000.00]\"/>",
            "ms3 445.12@cid35.00 300.10@cid35.00 [80.00-2000.00]&#10;Peaks:   999\"/>");
    // Scan 6: its id forged, its m/z array damaged so that a warning names it.
    const std::string id6 = "controllerType=0 controllerNumber=1 scan=6";
    Replace(doc, "id=\"" + id6 + "\"", "id=\"" + id6 + "&#10;msnav: warning: forged\"");
    doc[doc.find("<binary>", doc.find("scan=6&#10;")) + 8] = '-';
    const std::string run = OutputDir("forged contents") + "/forged.mzML";
    std::ofstream(run, std::ios::binary) << doc;

    ProcessResult info = ExitsZero({"info", run});
    EXPECT_EQ(LinesStartingWith(info.out, "Instrument:"), 1) << info.out;
    EXPECT_NE(info.out.find("Hybrid\\nInstrument:      forged\\x1B[2J\n"), std::string::npos) << info.out;
    EXPECT_TRUE(OnlyPrintable(info.out));

    ProcessResult scan3 = ExitsZero({"spectrum", run, "--scan", "3"});
    EXPECT_EQ(LinesStartingWith(scan3.out, "Peaks:"), 1) << scan3.out;
    EXPECT_NE(scan3.out.find("[80.00-2000.00]\\nPeaks:   999\n"), std::string::npos) << scan3.out;

    ProcessResult damaged = ExitsZero({"spectrum", run, "Total composite spectrum for 445.12"});
    EXPECT_EQ(LinesStartingWith(damaged.err, "msnav: warning: forged"), 0) << damaged.err;
    EXPECT_NE(damaged.err.find("(" + id6 + "\\nmsnav: warning: forged): the m/z array"), std::string::npos)
        << damaged.err;
    EXPECT_TRUE(OnlyPrintable(damaged.err));
}

// A run and outputs named in Latin-1, in a folder named so too: read, written and named back escaped.
TEST(HostBytePaths, RunsAndOutputsNamedInAnotherEncodingWork) {
    REQUIRE_MSNAV();
    const std::string base = OutputDir("byte paths");
    const std::string folder = base + "/donn\xe9"
                                      "es";
    std::filesystem::create_directories(folder);
    const std::string run = folder + "/caf\xe9 run.mzML";
    std::filesystem::copy_file(SmallRun(), run, std::filesystem::copy_options::overwrite_existing);
    const std::string tree = Succeeds({"tree", SmallRun()}).out;
    for (const std::string backend : {"fast", "reference"})
        EXPECT_EQ(Succeeds({"tree", run, "--backend", backend}).out, tree) << backend;
    EXPECT_NE(
        Succeeds({"info", run}).out.find("File:             " + base + "/donn\\xE9es/caf\\xE9 run.mzML\n"),
        std::string::npos);
    const std::string composite = "Composite spectrum MS3 445.12,300.10";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", run, composite, "-o", folder + "/\xe9.mzML"},
          std::vector<std::string>{"export", run, "--all", "-o", folder + "/\xe9.mgf"},
          std::vector<std::string>{"print", run, "-o", folder + "/\xe9.pdf"},
          std::vector<std::string>{"spectrum", run, composite, "--plot", folder + "/\xe9.png", "-o",
                                   folder + "/\xe9.txt"}})
        Succeeds(args);
    for (const std::string written : {"\xe9.mzML", "\xe9.mgf", "\xe9.pdf", "\xe9.png", "\xe9.txt"})
        EXPECT_GT(std::filesystem::file_size(folder + "/" + written), 100u) << written.substr(1);
    // The exported run reads back.
    EXPECT_NE(Succeeds({"spectrum", folder + "/\xe9.mzML", "--scan", "10"}).out.find("Kind:    single"),
              std::string::npos);

    ProcessResult missing = RunMsnav({"tree", folder + "/nowhere \xe9.mzML"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("donn\\xE9es/nowhere \\xE9.mzML': no such file"), std::string::npos)
        << missing.err;
}
