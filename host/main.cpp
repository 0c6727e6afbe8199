// msnav: the command line over the MSn library.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "afx/source_date.h"
#include "formats/PlotRenderer.h"
#include "host/cli/Commands.h"
#include "host/view/ViewCommand.h"
#include "session/ErrorReport.h"
#include "session/HostError.h"
#include "session/LabelMatch.h"
#include "session/ProgressDisplay.h"
#include "util/printable.h"

#ifndef MSNAV_VERSION
#error "MSNAV_VERSION must give the program's version"
#endif

// The program builds on every host layer.
using namespace msnav::session;
using namespace msnav::formats;
using namespace msnav::cli;

namespace {

int Fail(const std::string& message, int status) {
    // A progress line still drawn would run into the message.
    ClearProgressLine();
    // Messages quote file names and run contents: they stay one line that cannot talk to the terminal.
    std::fprintf(stderr, "msnav: %s\n", msnav::util::PrintableText(message).c_str());
    return status;
}

} // namespace

// The command the user chose, when the parse got that far.
CLI::App* ChosenCommand(CLI::App& app) {
    std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? nullptr : chosen.front();
}

// The first argument that looks like an option and names none of the command's, with the nearest of
// its options: "unknown option '--formt' (did you mean '--format'?)".
std::string UnknownOptionText(CLI::App& command, int argc, char** argv) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--")
            break;
        if (argument.size() < 2 || argument[0] != '-' || argument == "-" ||
            (argument[1] >= '0' && argument[1] <= '9'))
            continue;
        std::string name = argument.substr(0, argument.find('='));
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        return "unknown option " + Quoted(name) + DidYouMean(NearestTexts(name, names, 1, 3));
    }
    return "";
}

int Run(int argc, char** argv) {
    // Weekday and month names of the tree summary follow the user's locale. Numbers must not: tree
    // labels and filter texts are written and read with "%.2f" and "%lf" in the C locale's form.
    std::setlocale(LC_TIME, "");

    CLI::App app{"msnav finds the MSn experiments of a mass-spectrometry run (mzML), shows them as a tree "
                 "and rebuilds, plots, exports and prints their spectra.",
                 "msnav"};
    app.set_version_flag("--version", "msnav " MSNAV_VERSION);
    app.require_subcommand(1, 1);
    AddTreeCommand(app);
    AddFiltersCommand(app);
    AddSpectrumCommand(app);
    AddExportCommand(app);
    AddPrintCommand(app);
    AddInfoCommand(app);
    msnav::view::AddViewCommand(app);
    AddSearchCommand(app);

    // A malformed SOURCE_DATE_EPOCH fails the command before it does anything (help and version still
    // answer).
    app.parse_complete_callback([] {
        if (const std::string problem = msnav::SourceDateEpochProblem(); !problem.empty())
            throw UsageError(problem);
    });

    try {
        // The parser would only say that a command is required; name the word it did not know.
        if (argc > 1 && argv[1][0] != '-' &&
            app.get_subcommands([&](CLI::App* c) { return c->get_name() == argv[1]; }).empty())
            throw UsageError("unknown command '" + std::string(argv[1]) +
                             "' (commands: tree, filters, spectrum, export, print, info, view, search)");
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end the parse with status 0 and print on standard output.
        if (e.get_exit_code() == 0)
            return app.exit(e);
        CLI::App* command = ChosenCommand(app);
        const std::string help = command ? "msnav " + command->get_name() + " --help" : "msnav --help";
        std::string message = e.what();
        if (command != nullptr && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            std::string unknown = UnknownOptionText(*command, argc, argv);
            if (!unknown.empty())
                message = unknown;
        }
        return Fail(message + " (" + help + " for usage)", 2);
    } catch (...) {
        const msnav::session::ErrorReport error = msnav::session::DescribeError(std::current_exception());
        return Fail(error.message, error.exitStatus);
    }
    return 0;
}

int main(int argc, char** argv) {
    int status = Run(argc, argv);
    // Plots and printed pages load fonts; their caches go before the process ends.
    ReleaseRendererCaches();
    return status;
}
