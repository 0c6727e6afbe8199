// The web server of msnav view: the page and a JSON API over the runs it was started with.
#pragma once

#include <httplib.h>
#include <memory>
#include <string>
#include <vector>

#include "host/view/ConnectionGate.h"
#include "host/view/HostHeader.h"
#include "host/view/ViewLibraries.h"
#include "host/view/ViewRun.h"

namespace msnav::view {

using namespace session;

class ViewServer {
public:
    // Starts opening every run in the background; run names become their identifiers in the URLs
    // (made unique and safe). Requests that name the machine by one of allowedHosts are answered too
    // (host/view/HostHeader.h). The libraries (MGF, MSP) begin loading in the background too; the hits
    // of a spectrum are searched in them. Throws HostError when a folder for temporary files cannot be
    // made.
    // Every run is opened with the reading options (backend, threads, ...).
    explicit ViewServer(const std::vector<std::string>& runPaths, std::vector<std::string> allowedHosts = {},
                        std::vector<std::string> libraryPaths = {}, const RunOptions& runOptions = {});
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Binds to address and port (0: a free port the system picks); returns the port. Throws
    // HostError when it cannot.
    int Bind(const std::string& address, int port);
    // Answers requests until Stop; returns at once when not bound or already stopped.
    void Serve();
    // Ends Serve, from another thread; also when called before Serve has begun to listen.
    void Stop();

    const std::vector<std::unique_ptr<ViewRun>>& Runs() const { return m_runs; }

private:
    void Route(const httplib::Request& request, httplib::Response& response);
    void RouteLibraries(const std::string& what, const httplib::Request& request,
                        httplib::Response& response);
    void RouteRun(ViewRun& run, const std::string& what, const httplib::Request& request,
                  httplib::Response& response);
    ViewRun& FindRun(const std::string& id);
    std::string TemporaryPath(const std::string& suffix);

    std::vector<std::unique_ptr<ViewRun>> m_runs;
    ViewLibraries m_libraries;
    std::vector<std::string> m_icons; // PNG images by image index
    std::string m_tempFolder;
    std::atomic<unsigned> m_tempCounter{0};
    std::vector<std::string> m_allowedHosts;
    HostCheck m_hostCheck; // with the port once bound
    // The HTTP library parses requests and writes answers; the gate owns the sockets and the threads.
    class Answerer : public httplib::Server {
    public:
        bool Answer(httplib::Stream& stream, bool closeAfter) {
            bool closed = false;
            return process_request(stream, closeAfter, closed, nullptr) && !closed;
        }
    };
    Answerer m_server;
    ConnectionGate m_gate;
};

// Identifiers for runs: the file name, with every character outside letters, digits, '.', '-' and
// '_' replaced by '_', and "-2", "-3", ... added where names repeat.
std::vector<std::string> RunIdentifiers(const std::vector<std::string>& runPaths);

} // namespace msnav::view
