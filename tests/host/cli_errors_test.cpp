// What msnav says when it cannot do what it was asked: one line on standard error, a non-zero status,
// nothing on standard output, and never a crash.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Feeds msnav command lines that must fail and checks how each failure is told. The helpers at the
// top write the damaged inputs and check one failure; each error test fills a table of ErrorCase
// rows and passes them one by one to ExpectOneLineError. Status 1 marks a request that was
// understood but could not be carried out, status 2 a command line that is itself wrong. The last
// test covers the opposite side, help and version, which must exit 0.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Keeps the first half of the small run's bytes, so the XML starts well and breaks off before its
// closing tags. Reading and writing in binary mode keeps the bytes as they are.
std::string Truncated(const std::string& dir) {
    std::ifstream in(SmallRun(), std::ios::binary);
    // The extra parentheses round the first iterator matter: without them the line would declare a
    // function named content instead of a string.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WriteFile(dir, "truncated run.mzML", content.substr(0, content.size() / 2));
}

// One command line with the failure it must give. Rows are filled by position, so the order of the
// fields must stay. A row gives either message or prefix and leaves the other empty; if both are
// filled, only message is compared.
struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string message; // the whole line without "msnav: " and the line feed; empty: only the prefix
    std::string prefix;  // the line's start after "msnav: ", when the rest is the reader's own wording
    // Changes to the environment for this row alone. The default lets the other rows leave it out.
    std::map<std::string, std::string> env = {};
};

// Runs one row and checks status, standard output and standard error together. The row's first two
// arguments go into each failure text, since the rows of a table share the same source lines here.
void ExpectOneLineError(const ErrorCase& c) {
    ProcessResult r = RunMsnav(c.args, c.env);
    std::string what =
        c.args.empty() ? "(no arguments)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    // A program killed by a signal has status 128 plus the signal number, such as 137 for signal
    // 9, so a crash is told apart from an ordinary wrong status.
    EXPECT_FALSE(r.crashed()) << what;
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
    // This one has to stop the function, because back() below is undefined on an empty string. It
    // returns from this helper only, so the caller's loop still goes on to its next row.
    ASSERT_FALSE(r.err.empty()) << what;
    // One line feed in all, and that one at the end, make exactly one line. "a\nb" would pass the
    // count but fail the check after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << what;
    // A full message must match to the last character. For a prefix, rfind with position 0 can
    // match only at the start of the text, so a result of 0 means that the line begins with it.
    if (!c.message.empty())
        EXPECT_EQ(r.err, "msnav: " + c.message + "\n") << what;
    else
        EXPECT_EQ(r.err.rfind("msnav: " + c.prefix, 0), 0u) << what << ": " << r.err;
}

} // namespace

// Separates two failures: a run that cannot be opened, where the whole message is fixed, and one
// that opens but cannot be read, where only the part up to the path is compared.
TEST(HostErrors, RunsThatCannotBeRead) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("bad runs");
    // The blanks and the non-ASCII letter in the name also check that the message repeats the path
    // unchanged.
    std::string garbage = WriteFile(dir, "not a run \u00e4.mzML", "this is not XML at all\n");
    std::string empty = WriteFile(dir, "empty.mzML", "");
    std::string truncated = Truncated(dir);
    std::string missing = dir + "/missing run.mzML";
    std::vector<ErrorCase> cases = {
        {{"tree", missing}, 1, "cannot open run '" + missing + "': no such file", ""},
        {{"filters", dir}, 1, "cannot open run '" + dir + "': is a directory", ""},
        {{"tree", garbage}, 1, "", "cannot read run '" + garbage + "': "},
        {{"filters", empty}, 1, "", "cannot read run '" + empty + "': "},
        {{"tree", truncated}, 1, "", "cannot read run '" + truncated + "': "},
        {{"spectrum", missing, "Average spectrum MS2 445.12 (2-10)"},
         1,
         "cannot open run '" + missing + "': no such file",
         ""},
        // Without RUN the sample is used, and a sample that is not there is named.
        {{"tree"},
         1,
         "cannot open run '/no/such/sample.mzML': no such file",
         "",
         {{"MSNAV_SAMPLE_RUN", "/no/such/sample.mzML"}}},
    };
    if (::geteuid() != 0) { // root reads files without read permission
        // The file must be written before its permissions are cleared, and the row added before
        // the loop below runs the table.
        std::string unreadable = WriteFile(dir, "unreadable.mzML", "x");
        ::chmod(unreadable.c_str(), 0);
        cases.push_back(
            {{"tree", unreadable}, 1, "cannot open run '" + unreadable + "': Permission denied", ""});
    }
    for (const ErrorCase& c : cases)
        ExpectOneLineError(c);
}

// Labels are matched as text, not as numbers: 300.1 does not find 300.10, though the values are
// equal, and a different case misses too. Such a miss ends with suggestions.
TEST(HostErrors, TextsThatNameNoSpectrum) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // Shared start of the messages for a label that was not found. Each row adds the label as
    // msnav looked it up, then the suggestions or the pointer to the item list.
    const std::string noItem = "no item of run '" + run + "' is labelled ";
    // The nearest labels, ignoring case, nearest first; equally near ones in tree order.
    const std::string nearComposite = " (did you mean 'Composite spectrum MS3 445.12,300.10', "
                                      "'Composite spectrum MS3 445.12,250.05' or "
                                      "'Average spectrum MS3 445.12,300.10 (3-7)'?)";
    // Three outcomes are covered. An unknown label gives status 1, with suggestions or, for
    // 'Nothing', only the pointer to tree --items. A precursor item also gives 1 and names its
    // spectra: three and an ellipsis for 445.12, just the one for 520.30. A label of blanks only
    // is empty once collapsed and gives 2.
    std::vector<ErrorCase> cases = {
        {{"spectrum", run, "Composite spectrum MS3 1.00,2.00"},
         1,
         noItem + "'Composite spectrum MS3 1.00,2.00' (did you mean 'Composite spectrum MS3 445.12,250.05', "
                  "'Composite spectrum MS3 445.12,300.10' or 'Total composite spectrum for 445.12'?)",
         ""},
        {{"spectrum", run, "composite spectrum MS3 445.12,300.10"},
         1,
         noItem + "'composite spectrum MS3 445.12,300.10'" + nearComposite,
         ""},
        {{"spectrum", run, "Composite spectrum MS3 445.12,300.1"},
         1,
         noItem + "'Composite spectrum MS3 445.12,300.1'" + nearComposite,
         ""},
        // Blanks are collapsed before the look-up, so the message names the collapsed text.
        {{"spectrum", run, "  Composite   spectrum MS3 445.12,300.1 "},
         1,
         noItem + "'Composite spectrum MS3 445.12,300.1'" + nearComposite,
         ""},
        {{"spectrum", run, "MS2 precursor 445.12"},
         1,
         "'MS2 precursor 445.12' is a precursor item of run '" + run +
             "' and gives no spectrum of its own (its spectra: 'Total composite spectrum for 445.12', "
             "'Average spectrum MS2 445.12 (2-10)', '2 at 0.20 mins', ...)",
         ""},
        {{"spectrum", run, "MS2 precursor 520.30"},
         1,
         "'MS2 precursor 520.30' is a precursor item of run '" + run +
             "' and gives no spectrum of its own (its spectra: 'Single spectrum MS2 520.30 (8)')",
         ""},
        {{"spectrum", run, "   "}, 2, "the item label is empty (see msnav tree --items)", ""},
        {{"export", run, "Nothing", "-o", OutputDir("no item") + "/x.mzML"},
         1,
         noItem + "'Nothing' (see msnav tree --items)",
         ""},
    };
    for (const ErrorCase& c : cases)
        ExpectOneLineError(c);
}

// The run and the label are good in these rows, so the output path is the only thing that can
// fail.
TEST(HostErrors, OutputsThatCannotBeWritten) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    std::string text = "Composite spectrum MS3 445.12,300.10";
    std::string dir = OutputDir("unwritable");
    // A path without its extension, in a directory that is not there. Each row adds the extension
    // that suits its command; --plot, for one, refuses endings other than .png, .svg and .pdf,
    // which would hide the error wanted here.
    std::string nowhere = dir + "/no such dir/out";
    std::vector<ErrorCase> cases = {
        {{"spectrum", run, text, "-o", nowhere + ".csv"},
         1,
         "cannot write '" + nowhere + ".csv': no such directory",
         ""},
        {{"spectrum", run, text, "--plot", nowhere + ".png"},
         1,
         "cannot write '" + nowhere + ".png': no such directory",
         ""},
        {{"spectrum", run, text, "-o", dir}, 1, "cannot write '" + dir + "': is a directory", ""},
        {{"export", run, text, "-o", nowhere + ".mzML"},
         1,
         "cannot write '" + nowhere + ".mzML': no such directory",
         ""},
        {{"print", run, "-o", nowhere + ".pdf"},
         1,
         "cannot write '" + nowhere + ".pdf': no such directory",
         ""},
    };
    for (const ErrorCase& c : cases)
        ExpectOneLineError(c);
    // Checked after all rows have run: a failed command must neither create the missing directory
    // nor leave a file of its own in the existing one.
    EXPECT_FALSE(fs::exists(dir + "/no such dir"));
    EXPECT_TRUE(fs::is_empty(dir));
}

// The rows expect status 2 throughout. Those that fill prefix instead of message compare only the
// start of the line.
TEST(HostErrors, ArgumentsTheCommandsCannotTake) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    // A label that the small run does have, so that a row using it fails for its option and not
    // for the label.
    std::string text = "Composite spectrum MS3 445.12,300.10";
    // The ppm rows expect the value worked out at m/z 1,000: 1,000 * 2.5 / 1,000,000 gives 0.0025.
    // The typo rows cover a dropped letter (--formt) and swapped ones (--titel); --by-experimnet=1
    // must be named without its =1, and --frobnicate, close to no option, gets no suggestion.
    std::vector<ErrorCase> cases = {
        {{"tree", run, "--tolerance", "abc"},
         2,
         "--tolerance: expected a positive number of m/z, got 'abc'",
         ""},
        {{"tree", run, "--tolerance", "0"}, 2, "--tolerance: expected a positive number of m/z, got '0'", ""},
        // One tolerance in m/z groups every mass: ppm is refused with the m/z it comes to at m/z 1,000.
        {{"tree", run, "--tolerance", "10ppm"},
         2,
         "--tolerance: the tolerance is one number of m/z for every mass, not ppm (at m/z 1,000, 10 ppm is "
         "--tolerance 0.01), got '10ppm'",
         ""},
        {{"spectrum", run, text, "--tolerance", "2.5 PPM"},
         2,
         "--tolerance: the tolerance is one number of m/z for every mass, not ppm (at m/z 1,000, 2.5 ppm is "
         "--tolerance 0.0025), got '2.5 PPM'",
         ""},
        {{"tree", run, "--time", "5:1"}, 2, "--time: END lies before START, got '5:1'", ""},
        {{"tree", run, "--time", "5"}, 2, "--time: expected START:END in minutes, got '5'", ""},
        {{"tree", run, "--mass", "400:"},
         2,
         "--mass: LOW and HIGH must both be positive numbers of m/z, got '400:'",
         ""},
        {{"spectrum", run, text, "--format", "xml"},
         2,
         "--format: expected text, csv or json, got 'xml'",
         ""},
        {{"spectrum", run, text, "--plot", "plot.jpg"},
         2,
         "--plot: 'plot.jpg' should end in .png, .svg or .pdf",
         ""},
        {{"spectrum"},
         2,
         "TEXT, --item PATH or --scan N is required: an item label as msnav tree --items prints it, an "
         "item's path as msnav tree --format json gives it, or a scan number",
         ""},
        {{"spectrum", run},
         2,
         "TEXT, --item PATH or --scan N is required: an item label as msnav tree --items prints it, an "
         "item's path as msnav tree --format json gives it, or a scan number",
         ""},
        {{"export", run, text}, 2, "", "--output is required"},
        {{"print", run}, 2, "", "--output is required"},
        {{"bogus"},
         2,
         "unknown command 'bogus' (commands: tree, filters, spectrum, export, print, info, view, search)",
         ""},
        {{}, 2, "", "A subcommand is required"},
        {{"tree", run, "extra"}, 2, "", "The following argument was not expected: extra"},
        // An unknown option names the command's own help, and the nearest option when one is a typo away.
        {{"tree", "--frobnicate"}, 2, "unknown option '--frobnicate' (msnav tree --help for usage)", ""},
        {{"spectrum", run, text, "--formt", "json"},
         2,
         "unknown option '--formt' (did you mean '--format'?) (msnav spectrum --help for usage)",
         ""},
        {{"tree", run, "--by-experimnet=1"},
         2,
         "unknown option '--by-experimnet' (did you mean '--by-experiment'?) (msnav tree --help for usage)",
         ""},
        {{"print", run, "-o", "x.pdf", "--titel", "T"},
         2,
         "unknown option '--titel' (did you mean '--title'?) (msnav print --help for usage)",
         ""},
    };
    for (const ErrorCase& c : cases)
        ExpectOneLineError(c);
}

TEST(HostHelp, EveryCommandHasHelpAndTheProgramItsVersion) {
    REQUIRE_MSNAV();
    for (const char* command : {"tree", "filters", "spectrum", "export", "print"}) {
        ProcessResult r = RunMsnav({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // The square brackets round RUN are part of the expected text: the usage line must show
        // the run as optional. The std::string is needed because two plain character pointers
        // cannot be added.
        EXPECT_NE(r.out.find(std::string("Usage: msnav ") + command + " [OPTIONS] [RUN]"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("RUN"), std::string::npos) << r.out;
    }
    ProcessResult top = RunMsnav({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* command : {"tree", "filters", "spectrum", "export", "print"})
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
    ProcessResult version = RunMsnav({"--version"});
    EXPECT_EQ(version.status, 0);
    // MSNAV_VERSION must expand to a string literal, since the compiler joins it with its
    // neighbours. The comparison is exact, so extra output fails, as does a test built with a
    // different version from the program's.
    EXPECT_EQ(version.out, "msnav " MSNAV_VERSION "\n");
}
