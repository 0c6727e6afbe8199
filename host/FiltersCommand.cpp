// msnav filters [RUN]: the processing filter texts of the run, one a line.
#include <memory>

#include "host/Commands.h"
#include "host/HostSession.h"
#include "host/OutputFile.h"
#include "host/RunFile.h"

namespace msnav::host {
namespace {

void RunFilters(const std::string& runArgument) {
    OpenRun run = OpenRunFile(ResolveRunPath(runArgument));
    HostSession session;
    session.Engine().RetrieveMSnInfo(run.file.get());
    std::string out;
    if (const CStringArray* filters = session.Engine().GetProcessingFilters())
        for (int i = 0; i < filters->GetSize(); ++i)
            out += filters->GetAt(i).ToUtf8() + "\n";
    WriteOutput("", out);
}

} // namespace

void AddFiltersCommand(CLI::App& app) {
    auto run = std::make_shared<std::string>();
    CLI::App* command =
        app.add_subcommand("filters", "Print the processing filter texts of a run, one a line");
    AddRunArgument(command, *run);
    command->callback([run] { RunFilters(*run); });
}

} // namespace msnav::host
