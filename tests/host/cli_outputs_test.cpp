// Where outputs go: "-" is standard output for every command (binary outputs too), the format
// follows the file's extension unless --format says otherwise, and no command writes onto a file it
// reads, however that file is named.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/support/Files.h"

using namespace hosttest;
namespace fs = std::filesystem;
using msnavtest::ReadWholeFile;

namespace {

// The tests pass this label as one argument, blanks and comma included. It has to name a composite
// of the small run, since many cases expect the command to succeed.
const char* const kComposite = "Composite spectrum MS3 445.12,300.10";

// A copy of the small run that a test may lose, so that a fault cannot spoil the shared one.
std::string CopyOfRun(const std::string& dir) {
    std::string path = dir + "/run copy.mzML";
    // Without overwrite_existing, copy_file would throw when the folder already holds a copy.
    fs::copy_file(SmallRun(), path, fs::copy_options::overwrite_existing);
    return path;
}

} // namespace

// Compares just the first bytes of standard output with what the format begins with. For the plot
// these include the CR LF of the PNG signature, so a translation of line ends in binary output
// would show.
TEST(HostOutputs, DashIsStandardOutputForEveryCommand) {
    REQUIRE_MSNAV();
    const std::string& run = SmallRun();
    struct Case {
        std::vector<std::string> args;
        std::string start; // what standard output begins with
    } cases[] = {
        {{"tree", run, "-o", "-"}, DateLine()},
        {{"tree", run, "-o", "-", "--format", "json"}, "{\n  \"run\""},
        {{"filters", run, "-o", "-"}, "Composite spectrum MS3 445.12,250.05\n"},
        {{"info", run, "-o", "-"}, "File:             " + run + "\n"},
        {{"spectrum", run, kComposite, "-o", "-", "--format", "csv"}, "mz,intensity,label\n"},
        {{"spectrum", run, kComposite, "--plot", "-"}, "\x89PNG\r\n"},
        {{"export", run, kComposite, "-o", "-"}, "<?xml version=\"1.0\""},
        {{"print", run, "-o", "-"}, "%PDF-"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Succeeds(c.args);
        // substr stops at the end of a shorter output, so empty or cut output fails the comparison
        // instead of throwing. The last argument in the message tells the two tree cases apart:
        // "-" for text, "json" for the other.
        EXPECT_EQ(r.out.substr(0, c.start.size()), c.start) << c.args[0] << " " << c.args.back();
    }
    // The run written to standard output is a whole run: it reads back as one.
    std::string dir = OutputDir("stdout export");
    std::string exported = dir + "/from stdout.mzML";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next command opens it.
    std::ofstream(exported, std::ios::binary) << Succeeds({"export", run, kComposite, "-o", "-"}).out;
    // The whole run lists MS3 445.12,250.05 first, so getting back just this one label shows that
    // the export holds the asked composite and no other.
    EXPECT_EQ(Succeeds({"filters", exported}).out, "Composite spectrum MS3 445.12,300.10\n");
}

// Goes through three situations in turn: a known extension or a --format decides, an unknown
// extension is refused with status 2, and a name without an extension gets the command's default.
// The default differs by command, and for export also by --all: mzML for one composite, MGF for
// the library.
TEST(HostOutputs, TheFormatFollowsTheExtensionUnlessNamed) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("formats by name");
    const std::string& run = SmallRun();
    struct Case {
        std::vector<std::string> args;
        // Joined to the output folder and passed with -o. OUT.JSON is among the names because the
        // extension has to be recognised in capitals too.
        std::string file;
        std::string start;
    } cases[] = {
        {{"spectrum", run, kComposite}, "out.csv", "mz,intensity,label\n"},
        {{"spectrum", run, kComposite}, "OUT.JSON", "{\n  \"item\": "},
        {{"spectrum", run, kComposite}, "out.txt", "Kind:    composite\n"},
        // --format wins over the extension, and makes any name acceptable.
        {{"spectrum", run, kComposite, "--format", "json"}, "out.csv", "{\n"},
        {{"spectrum", run, kComposite, "--format", "csv"}, "out.data", "mz,intensity,label\n"},
        {{"tree", run}, "tree.json", "{\n  \"run\": "},
        {{"tree", run}, "tree.txt", DateLine()},
        {{"filters", run}, "filters.json", "{\n  \"run\": "},
        {{"info", run}, "info.json", "{\n  \"file\": "},
        {{"print", run, "--format", "pdf"}, "pages.out", "%PDF-"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir + "/" + c.file});
        Succeeds(args);
        // Read straight after its own command, because names recur: out.csv is written first as
        // CSV and later as JSON under --format json.
        std::string written = ReadWholeFile(dir + "/" + c.file);
        EXPECT_EQ(written.substr(0, c.start.size()), c.start) << c.file;
    }

    // An extension that names no format of the command is refused before any work, and leaves nothing.
    std::string other = OutputDir("formats refused");
    struct Refused {
        std::vector<std::string> args;
        std::string file;
        // The part of the message that differs by command: it lists the extensions and --format
        // values which that command takes.
        std::string formats;
    } refused[] = {
        {{"spectrum", run, kComposite},
         "out.cvs",
         "end it in .txt, .csv or .json, or say --format text, csv or json"},
        {{"tree", run}, "tree.xml", "end it in .txt or .json, or say --format text or json"},
        {{"print", run}, "pages.png", "end it in .pdf, or say --format pdf"},
    };
    for (const Refused& c : refused) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", other + "/" + c.file});
        ProcessResult r = RunMsnav(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "msnav: cannot tell from the name '" + other + "/" + c.file +
                             "' what to write: " + c.formats + "\n");
    }
    // Checks the folder itself, so a file left under another name, such as a temporary one, would
    // fail here too.
    EXPECT_TRUE(fs::is_empty(other));
    // So has a name without an extension.
    for (const auto& [args, file, start] :
         std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
             {{"spectrum", run, kComposite}, "spectrum", "Kind:    composite\n"},
             {{"tree", run}, "README", DateLine()},
             {{"export", run, kComposite}, "composite", "<?xml"},
             {{"export", run, "--all"}, "library", "BEGIN IONS\n"},
             {{"print", run}, "pages", "%PDF-"}}) {
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", dir + "/" + file});
        Succeeds(withOutput);
        EXPECT_EQ(ReadWholeFile(dir + "/" + file).substr(0, start.size()), start) << file;
    }
    // A name that is all extension still says what it is; a dot at the end says nothing known.
    Succeeds({"export", run, "--all", "-o", dir + "/.msp"});
    // rfind with position 0 is a prefix test. The rule differs from std::filesystem's extension(),
    // which takes ".msp" for a stem and returns nothing.
    EXPECT_EQ(ReadWholeFile(dir + "/.msp").rfind("Name: ", 0), 0u);
    // The dot is what separates "out." from a bare name such as "README": with it the name is
    // refused, without it the default format is written.
    for (const std::string file : {"out.", ".xml"}) {
        ProcessResult r = RunMsnav({"spectrum", run, kComposite, "-o", other + "/" + file});
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_NE(r.err.find("cannot tell from the name"), std::string::npos) << r.err;
    }
    // Holds for the refusals above as well as these two, since both loops write to the same
    // folder.
    EXPECT_TRUE(fs::is_empty(other));
    // A device has a name without a format in it: the command's own default is written.
    Succeeds({"spectrum", run, kComposite, "-o", "/dev/null"});
    Succeeds({"print", run, "-o", "/dev/null"});
    // csv is a format of spectrum but not of tree, so the value is checked against the command's
    // own list, even with no output file named.
    ProcessResult wrong = RunMsnav({"tree", run, "--format", "csv"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "msnav: --format: expected text or json, got 'csv'\n");
}

// Names one file in four ways, as the copy, a hard link, a symbolic link and a path with "./" in
// it, and expects a refusal whichever of them is the output.
TEST(HostOutputs, NoCommandWritesOntoTheRunItReads) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("onto the run");
    std::string run = CopyOfRun(dir);
    // Taken before any command runs, as the reference for both later comparisons.
    const std::string original = ReadWholeFile(run);
    std::string link = dir + "/hard link.csv";
    // A hard link is the same file under an unrelated path, so comparing or resolving path texts
    // cannot find the match; the identity of the file has to be compared. The call throws if the
    // name already exists, as does create_symlink below.
    fs::create_hard_link(run, link);
    std::string symlink = dir + "/symbolic link.mzML";
    fs::create_symlink(run, symlink);
    std::string dotted = dir + "/./run copy.mzML";
    // The formats are given so that each output would otherwise be acceptable, for example
    // --format text for the .csv link. A refused format also exits with 2, and would hide whether
    // the run was recognised.
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"spectrum", run, kComposite, "-o", link}, link},
        {{"spectrum", run, kComposite, "--format", "csv", "--plot", dotted}, dotted},
        {{"export", run, kComposite, "-o", dotted}, dotted},
        {{"export", symlink, kComposite, "-o", run}, run},
        {{"print", run, "--format", "pdf", "-o", symlink}, symlink},
        {{"tree", run, "--format", "text", "-o", link}, link},
        {{"filters", run, "--format", "text", "-o", dotted}, dotted},
        {{"info", run, "--format", "json", "-o", symlink}, symlink},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunMsnav(c.args);
        // The message repeats both paths as they were typed. For the export that reads through the
        // symbolic link, the run is named by the link and the output by the real path.
        const std::string input = c.args[1];
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.output;
        EXPECT_EQ(r.err, "msnav: '" + c.output + "' is the run '" + input +
                             "' itself: msnav never writes onto a file it reads\n");
        // The --plot case has no -o, so its report would go to standard output; nothing may be
        // printed there before the refusal.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadWholeFile(run), original);
    // A different file of the same name elsewhere is no input.
    std::string elsewhere = OutputDir("onto the run elsewhere") + "/run copy.mzML";
    // Same base name in another folder, so a check that compared file names alone would wrongly
    // refuse this.
    Succeeds({"export", run, kComposite, "-o", elsewhere});
    EXPECT_EQ(ReadWholeFile(run), original);
}

// Forks by hand because the child's standard output has to be the run itself, opened before msnav
// starts.
TEST(HostOutputs, StandardOutputOntoTheRunIsRefused) {
    REQUIRE_MSNAV();
    std::string dir = OutputDir("stdout onto the run");
    std::string run = CopyOfRun(dir);
    const std::string original = ReadWholeFile(run);
    // As "msnav tree RUN >> RUN" would do it: standard output opened onto the run for appending.
    pid_t child = ::fork();
    if (child == 0) {
        // No O_TRUNC: truncating would empty the run before msnav could look at it, and the final
        // comparison would fail whatever msnav did.
        int fd = ::open(run.c_str(), O_WRONLY | O_APPEND);
        ::dup2(fd, STDOUT_FILENO);
        // Keeps the child's message out of the test's own output; the test judges by the exit
        // status and the file.
        int err = ::open("/dev/null", O_WRONLY);
        ::dup2(err, STDERR_FILENO);
        ::execl(MsnavPath().c_str(), "msnav", "tree", run.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal is reported
    // here.
    EXPECT_TRUE(WIFEXITED(status));
    // The child exits with 127 if msnav cannot be started, so 2 can only come from msnav.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadWholeFile(run), original);
}

TEST(HostOutputs, EmptyPathsAreNeitherTheSampleNorStandardOutput) {
    REQUIRE_MSNAV();
    for (const std::string command : {"tree", "filters", "info"}) {
        ProcessResult r = RunMsnav({command, ""});
        // An empty path is a usage error, 2, unlike a named run that does not exist, which gives
        // 1.
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "msnav: RUN: the run's path is empty (msnav " + command + " --help for usage)\n");
    }
    ProcessResult r = RunMsnav({"spectrum", "", kComposite});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Nor is an empty output path standard output.
    struct Case {
        std::vector<std::string> args;
        // Held without the "msnav: " in front and the line end, which the comparison in the loop
        // adds.
        std::string err;
    } outputs[] = {
        {{"tree", SmallRun(), "-o", ""},
         "--output: the output's path is empty (msnav tree --help for usage)"},
        {{"info", SmallRun(), "-o", ""},
         "--output: the output's path is empty (msnav info --help for usage)"},
        {{"spectrum", SmallRun(), kComposite, "--plot", ""},
         "--plot: the plot's path is empty (msnav spectrum --help for usage)"},
        {{"print", SmallRun(), "-o", ""},
         "--output: the output's path is empty (msnav print --help for usage)"},
    };
    for (const Case& c : outputs) {
        ProcessResult o = RunMsnav(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0];
        // The run is a good one, so a command that took the empty path for "-" would have written
        // its output here.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "msnav: " + c.err + "\n");
    }
}
