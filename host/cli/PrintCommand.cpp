// msnav print [RUN] [--title T] -o FILE.pdf: the tree summary printed as PDF pages.
#include <filesystem>
#include <functional>
#include <memory>

#include "afx/printdlg.h"
#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "formats/PrintToPdf.h"
#include "formats/TreeText.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/Discovery.h"
#include "session/HostError.h"
#include "session/OutputFile.h"
#include "session/RunSession.h"
#include "util/printable.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

struct PrintArgs {
    std::string run;
    RunOptions options; // the reading options; the discovery options are added from DiscoveryArgs
    DiscoveryArgs discovery;
    bool byExperiment = false;
    std::string title;
    std::string output;
    std::string format;
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

void RunPrint(const PrintArgs& args) {
    const RunOptions options = WithDiscoveryArgs(args.options, args.discovery);
    const std::string path = ResolveRunPath(args.run);
    RefuseWritingOntoInputs(args.output, {path});
    ChooseOutputFormat("--format", args.format, args.output, OutputFormatsOf(FormatUse::Pages), "pdf");
    if (!IsStandardOutput(args.output))
        CheckWritableDestination(args.output);
    const TreeView view = args.byExperiment ? TreeView::ByExperiment : TreeView::ByMass;
    RunSession session(path, options, RunSession::Discovery::WhenNeeded);
    session.Discover(view, false);
    PrintWarnings(session.Warnings());
    CTreeCtrl& tree = session.ShowTree(view, false);
    ReportRunWarnings(session.Run());
    // The run's file name is the title a user would want on the pages when none is given; shown as
    // messages show it, so that a line break in it cannot add title lines and a name in another
    // encoding keeps its bytes readable.
    std::string title = args.title.empty() ? util::PrintableText(FileNameOf(path)) : args.title;
    // The summary of the view by experiment holds only the date line: its items go under the title,
    // and the date follows them.
    if (args.byExperiment)
        for (const std::string& line : SplitLines(ListTreeItems(tree)))
            title += "\r\n" + line;
    WriteOutputFile(args.output, [&](const std::string& temp) {
        {
            StageDisplay stage(session.Run().stageProgress, "printing the tree of " + FileNameOf(path),
                               StageCount::Pages);
            // Pages are counted only for a line that shows them.
            std::function<void(long long)> pageDone;
            if (session.Run().stageProgress)
                pageDone = [&stage](long long pages) { stage.Advance(pages); };
            PrintToPdf printer(temp, std::move(pageDone));
            session.Engine().PrintTree(&session.Session().MainWindow(), CString(title.c_str()));
        }
        // Printing reports nothing; the pages are there or they are not.
        std::error_code ec;
        return std::filesystem::is_regular_file(temp, ec) ? std::string() : std::string("printing failed");
    });
}

} // namespace

void AddPrintCommand(CLI::App& app) {
    auto args = std::make_shared<PrintArgs>();
    CLI::App* command = app.add_subcommand("print", "Print the tree summary of a run as PDF pages");
    AddRunArgument(command, args->run, args->options);
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--by-experiment", args->byExperiment,
                      "Arrange the tree by experiment (its items are printed, scan items included)");
    command->add_option("--title", args->title, "Title above the summary (default: the run's file name)")
        ->type_name("T");
    command->add_option("-o,--output", args->output, "The PDF file to write (\"-\": standard output)")
        ->type_name("FILE.pdf")
        ->required()
        ->check(NonEmptyPath("the output's path"));
    command
        ->add_option("--format", args->format,
                     "Output format: " + FormatNameList(FormatUse::Pages) + " (for a FILE named otherwise)")
        ->type_name("FORMAT");
    command->callback([args] { RunPrint(*args); });
}

} // namespace msnav::cli
