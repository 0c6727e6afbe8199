// msnav view [RUN...]: the runs' MSn trees and spectra in the browser, served on this machine.
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "host/cli/Commands.h"
#include "host/view/ViewCommand.h"
#include "host/view/ViewServer.h"
#include "session/HostError.h"
#include "session/RunFile.h"

extern char** environ;

namespace msnav::view {

using namespace session;
using namespace cli;
namespace {

struct ViewArgs {
    std::vector<std::string> runs;
    RunOptions options; // the reading options of every run
    std::string address = "127.0.0.1";
    int port = 0;
    bool open = false;
    std::vector<std::string> allowHosts;
    std::vector<std::string> libraries;
};

// Starts the desktop's browser on the address without a shell between; a browser that cannot be
// started is reported and the server goes on.
void OpenBrowser(const std::string& url) {
    pid_t pid = 0;
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "msnav: cannot start xdg-open; open %s yourself\n", url.c_str());
        return;
    }
    // xdg-open returns once the browser is started; its status is collected so no zombie stays.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

void RunView(const ViewArgs& args) {
    std::vector<std::string> runs = args.runs;
    if (runs.empty())
        runs.push_back(ResolveRunPath(""));

    // A browser that closes a connection while an answer is sent must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM end the server: they are taken by a thread of their own, which every other
    // thread leaves them to.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    // Anything but loopback makes the runs readable from other machines: said, as the user chose it.
    const bool loopback =
        args.address.rfind("127.", 0) == 0 || args.address == "::1" || args.address == "localhost";
    // Names are taken for what others call this machine: on loopback no one else can connect, and a name
    // taken there would only serve a page that had it resolve to this machine.
    if (!args.allowHosts.empty() && loopback)
        throw UsageError("--allow-host " + args.allowHosts.front() + ": other machines cannot reach " +
                         args.address + "; name the address they reach with --address");
    view::ViewServer server(runs, args.allowHosts, args.libraries, args.options);
    int port = server.Bind(args.address, args.port);
    std::string host = args.address.find(':') != std::string::npos ? "[" + args.address + "]" : args.address;
    std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    std::printf("msnav view: %zu run%s at %s (Ctrl-C stops)\n", runs.size(), runs.size() == 1 ? "" : "s",
                url.c_str());
    std::fflush(stdout);
    if (!loopback)
        std::fprintf(stderr, "msnav view: listening on %s: other machines that reach it can read the runs\n",
                     args.address.c_str());
    if (args.open)
        OpenBrowser(url);

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.Stop();
    });
    server.Serve();
    // Serve also returns when the server fails; the stopper is woken then with a signal of our own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
}

} // namespace

void AddViewCommand(CLI::App& app) {
    auto args = std::make_shared<ViewArgs>();
    CLI::App* command =
        app.add_subcommand("view", "Serve the runs' MSn trees and spectra to a web browser on this machine");
    AddBackendOption(command, "The runs'", args->options);
    command->add_option("RUN", args->runs, "The runs, mzML files (default: the bundled sample run)")
        ->type_name("");
    command
        ->add_option("--address", args->address,
                     "The address to listen on (default 127.0.0.1: this machine only). Another address "
                     "lets other machines read the runs")
        ->type_name("ADDR")
        ->check(NonEmptyPath("the address"));
    command->add_option("--port", args->port, "The port to listen on (default: a free one)")
        ->type_name("PORT")
        ->transform(DecimalNumber())
        ->check(CLI::Range(0, 65535));
    command
        ->add_option("--allow-host", args->allowHosts,
                     "With --address other than loopback: also answer browsers that reach this machine by "
                     "NAME (its name on the network, say); may be given more than once")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](std::string& name) {
                return name.empty() || name.find_first_of(":/[] ") != std::string::npos
                           ? "expected a host name without port, got '" + name + "'"
                           : std::string();
            },
            "", "host name"));
    command
        ->add_option("-l,--library", args->libraries,
                     "A spectral library (MGF or MSP) whose hits the page shows for the selected spectrum "
                     "(repeat for several)")
        ->type_name("LIB")
        ->allow_extra_args(false)
        ->check(NonEmptyPath("the library's path"));
    command->add_flag("--open", args->open, "Start the desktop's web browser on the address");
    command->callback([args] { RunView(*args); });
}

} // namespace msnav::view
