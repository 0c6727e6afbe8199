// msnav filters [RUN]: the processing filter texts of the run, one a line, or their JSON document.
#include <memory>

#include "formats/Documents.h"
#include "formats/OutputTargets.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/OutputFile.h"
#include "util/printable.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

struct FiltersArgs {
    std::string run;
    RunOptions options; // the reading options; the discovery options are added from DiscoveryArgs
    DiscoveryArgs discovery;
    OutputArgs output;
};

void RunFilters(const FiltersArgs& args) {
    const RunOptions options = WithDiscoveryArgs(args.options, args.discovery);
    const std::string path = ResolveRunPath(args.run);
    const std::string format = PrepareDocumentOutput(args.output, path);

    RunSession session(path, options);
    PrintWarnings(session.Warnings());
    std::string out;
    if (format == "json") {
        out = DocumentText(FiltersDocument(session));
    } else {
        for (const std::string& filter : session.Filters())
            out += util::PrintableText(filter) + "\n";
    }
    ReportRunWarnings(session.Run());
    WriteTextOutput(args.output.output, out);
}

} // namespace

void AddFiltersCommand(CLI::App& app) {
    auto args = std::make_shared<FiltersArgs>();
    CLI::App* command =
        app.add_subcommand("filters", "Print the processing filter texts of a run, one a line");
    AddRunArgument(command, args->run, args->options);
    AddDiscoveryOptions(command, args->discovery);
    AddOutputOptions(command, args->output);
    command->callback([args] { RunFilters(*args); });
}

} // namespace msnav::cli
