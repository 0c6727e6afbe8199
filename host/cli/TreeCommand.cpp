// msnav tree [RUN]: discovery, the tree, and its text summary, its items or its JSON document.
#include <memory>

#include "formats/Documents.h"
#include "formats/OutputTargets.h"
#include "formats/TreeText.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/OutputFile.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

struct TreeArgs {
    std::string run;
    RunOptions options; // the reading options; the discovery options are added from DiscoveryArgs
    DiscoveryArgs discovery;
    OutputArgs output;
    bool byExperiment = false;
    bool items = false;
};

void RunTree(const TreeArgs& args) {
    const RunOptions options = WithDiscoveryArgs(args.options, args.discovery);
    const std::string path = ResolveRunPath(args.run);
    const std::string format = PrepareDocumentOutput(args.output, path);

    const TreeView view = args.byExperiment ? TreeView::ByExperiment : TreeView::ByMass;
    RunSession session(path, options, RunSession::Discovery::WhenNeeded);
    session.Discover(view, args.items);
    PrintWarnings(session.Warnings());
    std::string out;
    if (format == "json") {
        out = DocumentText(TreeDocument(session, view, args.items));
    } else {
        CTreeCtrl& tree = session.ShowTree(view, args.items);
        // The summary of the view by experiment would hold only the date: its items are the content.
        out = args.items || args.byExperiment ? ListTreeItems(tree) : session.Engine().TreeSummaryText();
    }
    ReportRunWarnings(session.Run());
    WriteTextOutput(args.output.output, out);
}

} // namespace

void AddTreeCommand(CLI::App& app) {
    auto args = std::make_shared<TreeArgs>();
    CLI::App* command =
        app.add_subcommand("tree", "Find the MSn experiments of a run and print the tree summary");
    AddRunArgument(command, args->run, args->options);
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--by-experiment", args->byExperiment,
                      "Arrange the tree by experiment (its items are listed, scan items included)");
    command->add_flag(
        "--items", args->items,
        "List every tree item in pre-order, scan items included, indented two blanks per level");
    AddOutputOptions(command, args->output);
    command->callback([args] { RunTree(*args); });
}

} // namespace msnav::cli
