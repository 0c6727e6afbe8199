// msnav: the command line over the MSn library.
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <new>

#include "afx/exception.h"
#include "afx/string.h"
#include "host/Commands.h"
#include "host/HostError.h"
#include "host/PlotRenderer.h"

#ifndef MSNAV_VERSION
#error "MSNAV_VERSION must give the program's version"
#endif

namespace {

int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "msnav: %s\n", message.c_str());
    return status;
}

} // namespace

int Run(int argc, char** argv) {
    // Weekday and month names of the tree summary follow the user's locale. Numbers must not: tree
    // labels and filter texts are written and read with "%.2f" and "%lf" in the C locale's form.
    std::setlocale(LC_TIME, "");

    CLI::App app{"msnav finds the MSn experiments of a mass-spectrometry run (mzML), shows them as a tree "
                 "and rebuilds, plots, exports and prints their spectra.",
                 "msnav"};
    app.set_version_flag("--version", "msnav " MSNAV_VERSION);
    app.require_subcommand(1, 1);
    msnav::host::AddTreeCommand(app);
    msnav::host::AddFiltersCommand(app);
    msnav::host::AddSpectrumCommand(app);
    msnav::host::AddExportCommand(app);
    msnav::host::AddPrintCommand(app);
    msnav::host::AddViewCommand(app);

    try {
        // The parser would only say that a command is required; name the word it did not know.
        if (argc > 1 && argv[1][0] != '-' &&
            app.get_subcommands([&](CLI::App* c) { return c->get_name() == argv[1]; }).empty())
            throw msnav::host::UsageError("unknown command '" + std::string(argv[1]) +
                                          "' (commands: tree, filters, spectrum, export, print, view)");
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end the parse with status 0 and print on standard output.
        if (e.get_exit_code() == 0)
            return app.exit(e);
        return Fail(std::string(e.what()) + " (msnav --help for usage)", 2);
    } catch (const msnav::host::HostError& e) {
        return Fail(e.what(), e.ExitCode());
    } catch (CException* e) {
        wchar_t text[256] = L"";
        e->GetErrorMessage(text, 256);
        e->Delete();
        return Fail("the computation failed: " + CString(text).ToUtf8(), 1);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", 1);
    } catch (const std::exception& e) {
        return Fail(std::string("unexpected failure: ") + e.what(), 1);
    }
    return 0;
}

int main(int argc, char** argv) {
    int status = Run(argc, argv);
    // Plots and printed pages load fonts; their caches go before the process ends.
    msnav::host::ReleaseRendererCaches();
    return status;
}
