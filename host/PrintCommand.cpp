// msnav print [RUN] [--title T] -o FILE.pdf: the tree summary printed as PDF pages.
#include <filesystem>
#include <memory>

#include "afx/printdlg.h"
#include "host/Commands.h"
#include "host/Discovery.h"
#include "host/HostError.h"
#include "host/OutputFile.h"
#include "host/RunWarnings.h"

namespace msnav::host {
namespace {

struct PrintArgs {
    std::string run;
    DiscoveryArgs discovery;
    bool byExperiment = false;
    std::string title;
    std::string output;
};

// Confirming the print dialog prints to a PDF file for as long as the object lives.
class PrintToPdf {
public:
    explicit PrintToPdf(const std::string& path)
        : m_previous(AfxSetPrintHost(AfxPrintToPdfHost(CString(path.c_str())))) {}
    ~PrintToPdf() { AfxSetPrintHost(std::move(m_previous)); }
    PrintToPdf(const PrintToPdf&) = delete;
    PrintToPdf& operator=(const PrintToPdf&) = delete;

private:
    AFX_PRINT_HOST m_previous;
};

void RunPrint(const PrintArgs& args) {
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    options.byExperiment = args.byExperiment;
    CheckWritableDestination(args.output);
    OpenRun run = OpenRunFile(ResolveRunPath(args.run));
    HostSession session;
    DiscoverAndFill(session, run, options);
    ReportRunWarnings(run);
    // The run's file name is the title a user would want on the pages when none is given.
    std::string title = args.title.empty() ? FileNameOf(run.path) : args.title;
    WriteFileAtomically(args.output, [&](const std::string& temp) {
        {
            PrintToPdf printer(temp);
            session.Engine().PrintTree(&session.MainWindow(), CString(title.c_str()));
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
    AddRunArgument(command, args->run);
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--by-experiment", args->byExperiment, "Arrange the tree by experiment");
    command->add_option("--title", args->title, "Title above the summary (default: the run's file name)")
        ->type_name("T");
    command->add_option("-o,--output", args->output, "The PDF file to write")
        ->type_name("FILE.pdf")
        ->required();
    command->callback([args] { RunPrint(*args); });
}

} // namespace msnav::host
