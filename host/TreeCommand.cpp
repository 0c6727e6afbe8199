// msnav tree [RUN]: discovery, the tree, and its text summary or its items.
#include <memory>

#include "host/Commands.h"
#include "host/Discovery.h"
#include "host/OutputFile.h"
#include "host/RunWarnings.h"
#include "host/TreeText.h"

namespace msnav::host {
namespace {

struct TreeArgs {
    std::string run;
    DiscoveryArgs discovery;
    bool byExperiment = false;
    bool items = false;
};

void RunTree(const TreeArgs& args) {
    // Parsed before the run is opened, so a bad option fails without any reading.
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    options.byExperiment = args.byExperiment;
    // Scan items go into the tree only when they will be listed; the summary is made without them.
    options.includeScans = args.items;

    OpenRun run = OpenRunFile(ResolveRunPath(args.run));
    HostSession session;
    DiscoverAndFill(session, run, options);
    ReportRunWarnings(run);
    // The empty path sends the text to standard output.
    WriteOutput("", args.items ? ListTreeItems(session.Tree()) : ToUnixText(session.Engine().TreeSummary()));
}

} // namespace

void AddTreeCommand(CLI::App& app) {
    // The options below store references into args, and the callback holds a shared pointer to it,
    // so the values outlive this function and are still there when parsing runs the command.
    auto args = std::make_shared<TreeArgs>();
    CLI::App* command =
        app.add_subcommand("tree", "Find the MSn experiments of a run and print the tree summary");
    AddRunArgument(command, args->run);
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--by-experiment", args->byExperiment, "Arrange the tree by experiment");
    command->add_flag(
        "--items", args->items,
        "List every tree item in pre-order, scan items included, indented two blanks per level");
    command->callback([args] { RunTree(*args); });
}

} // namespace msnav::host
