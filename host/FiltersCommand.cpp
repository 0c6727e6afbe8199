// msnav filters [RUN]: the processing filter texts of the run, one a line.
#include <memory>

#include "host/Commands.h"
#include "host/Discovery.h"
#include "host/HostSession.h"
#include "host/OutputFile.h"
#include "host/RunFile.h"
#include "host/RunWarnings.h"

namespace msnav::host {
namespace {

struct FiltersArgs {
    std::string run;
    DiscoveryArgs discovery;
};

void RunFilters(const FiltersArgs& args) {
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    OpenRun run = OpenRunFile(ResolveRunPath(args.run));
    HostSession session;
    // Filling the tree by precursor mass collects the filter texts.
    DiscoverAndFill(session, run, options);
    ReportRunWarnings(run);
    std::string out;
    if (const CStringArray* filters = session.Engine().GetProcessingFilters())
        for (int i = 0; i < filters->GetSize(); ++i)
            out += filters->GetAt(i).ToUtf8() + "\n";
    WriteOutput("", out);
}

} // namespace

void AddFiltersCommand(CLI::App& app) {
    auto args = std::make_shared<FiltersArgs>();
    CLI::App* command =
        app.add_subcommand("filters", "Print the processing filter texts of a run, one a line");
    AddRunArgument(command, args->run);
    AddDiscoveryOptions(command, args->discovery);
    command->callback([args] { RunFilters(*args); });
}

} // namespace msnav::host
