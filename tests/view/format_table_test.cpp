// The format table against the hosts: the command line, the viewer and the Python module accept
// exactly the formats the table gives each of their outputs, by the table's names and extensions, and
// refuse others naming the table's choices.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "ViewProcess.h"
#include "formats/FormatTable.h"
#include "tests/fixtures/RunBuilder.h"

namespace viewtest {
namespace {

using namespace msnav::formats;

// The label is spliced between single quotes into the Python script further down, so it must hold
// no quote or backslash.
const char* kComposite = "Composite spectrum MS3 788.90,650.40";

// The command line for each use, writing to standard output, with the format to try appended.
struct CommandOfUse {
    // Several commands may share a use: tree, filters and info are all listings, so each listing
    // format is tried with all three.
    FormatUse use;
    const char* name;
    std::vector<std::string> args;
};

// The library file must exist before the search command is run; building the list only puts its
// path into the arguments. Commands that need -o to write to standard output end in "-", and the
// test relies on that being the last argument.
std::vector<CommandOfUse> Commands(const std::string& library) {
    const std::string run = SampleRun();
    return {
        {FormatUse::SpectrumReport, "spectrum", {"spectrum", run, kComposite, "-o", "-"}},
        {FormatUse::Listing, "tree", {"tree", run}},
        {FormatUse::Listing, "filters", {"filters", run}},
        {FormatUse::Listing, "info", {"info", run}},
        {FormatUse::Hits, "search", {"search", run, "--library", library, "--no-cache"}},
        {FormatUse::Export, "export", {"export", run, kComposite, "-o", "-"}},
        {FormatUse::Pages, "print", {"print", run, "-o", "-"}},
    };
}

// The arguments are taken by value, so the caller's command stays as it was and can be extended
// afresh for the next format.
std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

TEST(FormatTable, EachFormatHasOneRowAndEachUseTellsItsFormatsApart) {
    std::set<Format> seen;
    for (const FormatEntry& entry : FormatTable()) {
        EXPECT_TRUE(seen.insert(entry.format).second) << entry.name;
        // EntryOf is compared by address: it has to return the table's own row, not an equal copy.
        // If two rows had the same format, one of them would fail here as well as at the insert
        // above.
        EXPECT_EQ(&EntryOf(entry.format), &entry) << entry.name;
        EXPECT_NE(entry.uses, 0u) << entry.name << " is offered nowhere";
    }
    // The uses are listed by hand, so a new one is checked only once it is added here.
    for (FormatUse use : {FormatUse::SpectrumReport, FormatUse::Listing, FormatUse::Hits, FormatUse::Plot,
                          FormatUse::Export, FormatUse::Pages}) {
        // The sets start empty for each use: two formats may share an extension as long as no
        // single use offers both, because a host looks an extension up within one use.
        std::set<std::string_view> names, extensions;
        for (const FormatEntry* entry : FormatsOf(use)) {
            EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
            for (std::string_view extension : entry->extensions)
                EXPECT_TRUE(extensions.insert(extension).second) << extension << " selects two formats";
        }
    }
}

TEST(FormatTable, TheHostsAcceptExactlyTheTablesFormats) {
    const std::string folder = fixtures::TempPath("format-table");
    std::filesystem::create_directories(folder);
    const std::string library = folder + "/library.mgf";
    // The sample run's own spectra become the search library. This has to succeed first, since the
    // search commands below read the file.
    ASSERT_EQ(RunToEnd({"export", SampleRun(), "--all", "-o", library}).status, 0);

    // The command line: every name of a use by --format, and by the output's extension, and an unknown
    // one refused with the table's choices.
    for (const CommandOfUse& command : Commands(library)) {
        for (const FormatEntry* entry : FormatsOf(command.use)) {
            SCOPED_TRACE(std::string(command.name) + " --format " + std::string(entry->name));
            // Standard output has no extension to go by, so the name alone selects the format
            // here.
            Finished named = RunToEnd(With(command.args, {"--format", std::string(entry->name)}));
            EXPECT_EQ(named.status, 0) << named.output.substr(0, 300);
            // The command's name is part of the file name, so tree, filters and info do not write
            // over each other's files.
            const std::string file = folder + "/" + command.name + "-out" + std::string(entry->fileExtension);
            std::vector<std::string> args = command.args;
            // The place of a trailing "-" is taken by the file, so -o is not given twice: export's
            // "-o -" becomes "-o <folder>/export-out" plus the extension, while tree gets a new -o
            // and the file appended.
            if (args.back() == "-")
                args.back() = file;
            else
                args.insert(args.end(), {"-o", file});
            Finished byName = RunToEnd(args);
            EXPECT_EQ(byName.status, 0) << file << ": " << byName.output.substr(0, 300);
        }
        // This needs a name that no row of the table has; if xml became a format, another would
        // have to be used.
        Finished refused = RunToEnd(With(command.args, {"--format", "xml"}));
        EXPECT_EQ(refused.status, 2) << command.name;
        EXPECT_NE(refused.output.find("--format: expected " + FormatNameList(command.use) + ", got 'xml'"),
                  std::string::npos)
            << command.name << ": " << refused.output;
    }
    // Plots go by their extension alone.
    for (const FormatEntry* entry : FormatsOf(FormatUse::Plot)) {
        const std::string plot = folder + "/plot" + std::string(entry->fileExtension);
        // The report goes to /dev/null so that only the plot's file name is under test.
        Finished drawn = RunToEnd({"spectrum", SampleRun(), kComposite, "-o", "/dev/null", "--plot", plot});
        EXPECT_EQ(drawn.status, 0) << plot << ": " << drawn.output;
    }
    Finished badPlot = RunToEnd({"spectrum", SampleRun(), kComposite, "--plot", folder + "/plot.bmp"});
    EXPECT_NE(badPlot.output.find("should end in " + FileExtensionList(FormatUse::Plot)), std::string::npos)
        << badPlot.output;

    // The viewer: a download for each export format, sent as the table's media type and named by its
    // extension; no other.
    ViewProcess view({SampleRun()});
    // A run that is still being opened answers 409 to a request for its tree, so the downloads
    // wait until it is ready.
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    const std::string item = "item=Composite%20spectrum%20MS3%20788.90,650.40";
    // Collects the accepted download names in the table's order, for comparison with the list the
    // viewer gives when it refuses an unknown one.
    std::string downloads;
    // The whole table is walked, not just the export formats, so that the others are seen to be
    // refused.
    for (const FormatEntry& entry : FormatTable()) {
        const std::string what = "export" + std::string(entry.fileExtension);
        httplib::Result result = client.Get(("/api/runs/sample.mzML/" + what + "?" + item).c_str());
        ASSERT_TRUE(result) << what;
        // The uses of a row are bits in one number; a zero result means that the row is not
        // offered for export.
        if ((entry.uses & (unsigned)FormatUse::Export) == 0) {
            EXPECT_EQ(result->status, 404) << what;
            continue;
        }
        downloads += what + ", ";
        EXPECT_EQ(result->status, 200) << what << ": " << result->body.substr(0, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), entry.mediaType) << what;
        EXPECT_NE(result->get_header_value("Content-Disposition")
                      .find("filename=\"sample-composite" + std::string(entry.fileExtension) + "\""),
                  std::string::npos)
            << what;
        // Searching backwards from position 0 can match only at the very start, so the first line
        // of the record has to be its name.
        if (entry.format == Format::Msp) {
            EXPECT_EQ(result->body.rfind("Name: ", 0), 0u) << result->body.substr(0, 200);
            EXPECT_NE(result->body.find("\nPrecursorMZ: 788.9"), std::string::npos)
                << result->body.substr(0, 300);
        }
    }
    httplib::Result unknown = client.Get("/api/runs/sample.mzML/export.xml");
    ASSERT_TRUE(unknown);
    // The names must appear in the table's order, followed by tree.pdf as the last one before the
    // closing bracket.
    EXPECT_NE(unknown->body.find(downloads + "tree.pdf)"), std::string::npos) << unknown->body;

#ifdef MSNAV_PYTHON
    // The Python module: Run.export takes each export format by its extension, in any case, or by its
    // name (format=), and refuses any other naming the table's.
    const std::string script = folder + "/export.py";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Python reads it. An argument without "=" gives an empty name, hence format=None and a choice
    // by extension. Exceptions other than ValueError are not caught, so they end the script with a
    // failing status.
    std::ofstream(script) << "import sys, msnav\n"
                             "run = msnav.Run(sys.argv[1])\n"
                             "for arg in sys.argv[2:]:\n"
                             "    path, _, name = arg.partition('=')\n"
                             "    try:\n"
                             "        run.export('"
                          << kComposite
                          << "', path, format=name or None)\n"
                             "        print('written', path)\n"
                             "    except ValueError as e:\n"
                             "        print('refused', path, e)\n";
    std::string command =
        "PYTHONPATH='" MSNAV_PYTHON_PATH "' '" MSNAV_PYTHON "' '" + script + "' '" + SampleRun() + "'";
    // One line is expected for each path added to the command, so both have to be extended
    // together.
    std::vector<std::string> expected;
    for (const FormatEntry& entry : FormatTable()) {
        const bool exported = (entry.uses & (unsigned)FormatUse::Export) != 0;
        // The extension for new files and the first one in the list of accepted ones may differ in
        // case; where they are equal, the same path is simply tried twice.
        for (const std::string& name :
             {std::string(entry.fileExtension), std::string(entry.extensions.front())}) {
            const std::string path = folder + "/python" + name;
            command += " '" + path + "'";
            expected.push_back(exported ? "written " + path
                                        : "refused " + path + " path: '" + path +
                                              "' names no format that is written here: name it " +
                                              FileExtensionList(FormatUse::Export));
        }
        // The extension .out leaves the choice to the name given after "=".
        const std::string path = folder + "/python-" + std::string(entry.name) + ".out";
        command += " '" + path + "=" + std::string(entry.name) + "'";
        expected.push_back(exported ? "written " + path
                                    : "refused " + path + " format: expected " +
                                          FormatNameList(FormatUse::Export) + ", got '" +
                                          std::string(entry.name) + "'");
    }
    // Error output is joined to standard output, so a Python traceback shows up in the failure
    // message.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[4096];
    // The pipe is read to its end before it is closed; closing it early could stop the script in
    // the middle of its output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << said;
    // The newline makes the match run to the end of the line, so a message with more text after
    // the expected part does not pass. The order of the lines is not checked.
    for (const std::string& line : expected)
        EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\nin:\n" << said;
#endif
}

} // namespace
} // namespace viewtest
