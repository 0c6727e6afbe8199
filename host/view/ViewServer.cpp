/*
 * Answers the page's HTTP requests: its own files, the list of runs, the tree icons, the libraries
 * and the data of each run. The constructor starts the runs and the libraries loading; Bind then
 * has to come before Serve, because it sets the port the Host check compares with. Route picks the
 * answer by path and hands on to RouteLibraries or RouteRun, which throw when they cannot answer,
 * and Route turns whatever was thrown into a JSON error. Work on a run goes through ViewRun::Call,
 * so the request's thread waits while the run's own thread does it.
 */
#include "host/view/ViewServer.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

#include "afx/exception.h"
#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "host/view/ContentDisposition.h"
#include "host/view/HostHeader.h"
#include "host/view/PageFiles.h"
#include "host/view/RequestParams.h"
#include "host/view/RunNames.h"
#include "host/view/RunRequests.h"
#include "host/view/TreeIcons.h"
#include "session/ErrorReport.h"

namespace msnav::view {

using namespace session;
using namespace formats;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunsPrefix = "/api/runs/";
constexpr const char* kIconsPrefix = "/api/icons/";
// Without a closing slash, unlike the prefixes above, because this path is itself answered.
constexpr const char* kLibrariesPath = "/api/libraries";

void SendJson(httplib::Response& response, int status, const nlohmann::json& json) {
    // With the replace handler, bytes that are not valid UTF-8, as a file name may hold, become
    // the replacement character; by default dump would throw on them.
    response.status = status;
    response.set_content(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonType);
}

void SendError(httplib::Response& response, int status, const std::string& message) {
    SendJson(response, status, {{"error", message}, {"status", status}});
}

void SendReply(httplib::Response& response, Reply reply) {
    response.status = 200;
    // A file name marks the reply as a download; without one the page reads the body itself.
    if (!reply.fileName.empty())
        response.set_header("Content-Disposition", ContentDisposition(reply.fileName));
    response.set_content(std::move(reply.body), reply.contentType.c_str());
}

const char* StateName(RunState state) {
    switch (state) {
    case RunState::Opening:
        return "opening";
    case RunState::Ready:
        return "ready";
    case RunState::Failed:
        break;
    }
    return "failed";
}

// Reads only the snapshot that Status takes under the run's lock, so it answers at once while the
// run is opening or busy. "error" is there only when there is a text for it.
nlohmann::json StatusJson(const ViewRun& run) {
    RunStatus status = run.Status();
    nlohmann::json json = {{"id", run.Id()},       {"name", run.Name()},
                           {"label", run.Label()}, {"state", StateName(status.state)},
                           {"done", status.done},  {"total", status.total}};
    if (!status.error.empty())
        json["error"] = status.error;
    return json;
}

// The errors the HTTP library answers by itself, before a request reaches Route.
std::string LibraryErrorText(int status) {
    switch (status) {
    case 400:
        return "malformed request";
    case 413:
        return "request too large";
    case 414:
        return "request path too long";
    case 404:
        return "nothing is served here";
    default:
        return "the request cannot be answered (HTTP " + std::to_string(status) + ")";
    }
}

} // namespace

// The identifiers stand in the order of the paths and become one segment of a URL. Two files named
// "a b.raw" in different folders get "a_b.raw" and "a_b.raw-2".
std::vector<std::string> RunIdentifiers(const std::vector<std::string>& runPaths) {
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (const std::string& path : runPaths) {
        std::string name = FileNameOf(path);
        // The cast matters: isalnum is undefined for a negative char, which a byte of a non-ASCII
        // name can be.
        for (char& c : name)
            if (!std::isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_')
                c = '_';
        // Browsers resolve "." and ".." as path segments, so a run with such an identifier could
        // not be reached.
        if (name.empty() || name == "." || name == "..")
            name = "run";
        std::string id = name;
        // Counts up until the identifier is free, since a file may already bear the numbered name:
        // a, a-2, a gives a, a-2, a-3.
        for (int n = 2; taken.count(id) != 0; ++n)
            id = name + "-" + std::to_string(n);
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

// The port is not known yet, so the Host check starts with 0 and Bind replaces it. Identifiers and
// labels are matched to the paths by index.
ViewServer::ViewServer(const std::vector<std::string>& runPaths, std::vector<std::string> allowedHosts,
                       std::vector<std::string> libraryPaths, const RunOptions& runOptions)
    : m_libraries(std::move(libraryPaths)), m_allowedHosts(std::move(allowedHosts)),
      m_hostCheck(0, m_allowedHosts) {
    // The files the engine writes (exports, printed pages) before they are sent: removed when the server
    // goes.
    m_tempFolder = MakePrivateTemporaryFolder("msnav-view-");
    // The icons come from an engine made here, before any run's thread has its own.
    m_icons = RenderTreeIcons();
    std::vector<std::string> ids = RunIdentifiers(runPaths);
    std::vector<std::string> labels = RunLabels(runPaths);
    for (std::size_t i = 0; i < runPaths.size(); ++i)
        m_runs.push_back(std::make_unique<ViewRun>(ids[i], runPaths[i], labels[i], runOptions));
    // The list of runs is complete before the first thread starts and is not changed again until
    // the destructor, so requests read it without a lock.
    for (auto& run : m_runs)
        run->Start();
    m_libraries.Start();

    // Every answer is JSON or one of the page's own files; nothing the page does needs more.
    m_server.set_default_headers(
        {{"Cache-Control", "no-store"},
         {"X-Content-Type-Options", "nosniff"},
         {"Content-Security-Policy",
          "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'"}});
    // In bytes, so 64 KiB; the requests answered here carry their parameters in the URL.
    m_server.set_payload_max_length(64 * 1024);
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Route(request, response);
    });
    auto refuse = [](const httplib::Request&, httplib::Response& response) {
        SendError(response, 405, "only GET requests are answered");
    };
    m_server.Post(".*", refuse);
    m_server.Put(".*", refuse);
    m_server.Delete(".*", refuse);
    m_server.Patch(".*", refuse);
    // What the library answers by itself (a request it cannot parse, a path too long) gets a JSON
    // body too.
    m_server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // The handler is also called for the errors Route has answered itself. Those have a body,
        // which must stay as it is.
        if (response.body.empty())
            SendError(response, response.status, LibraryErrorText(response.status));
    });
}

ViewServer::~ViewServer() {
    // Serve has returned, or never ran on this server (another thread cannot be serving it now).
    m_gate.Stop();
    // Destroying a run joins its thread after its queued tasks, some of which may still write to
    // the temporary folder; so the runs go before the folder does.
    m_runs.clear();
    std::error_code ec;
    // The form with an error code does not throw, as a destructor must not; a folder that cannot
    // be removed is left behind.
    fs::remove_all(m_tempFolder, ec);
}

// Port 0 lets the system choose a free port; the returned number is the one really bound.
int ViewServer::Bind(const std::string& address, int port) {
    const int bound = m_gate.Bind(address, port);
    if (bound <= 0)
        throw HostError(port == 0 ? "cannot listen on " + address + " (not an address of this machine?)"
                                  : "cannot listen on " + address + " port " + std::to_string(port) +
                                        " (in use, or not an address of this machine?)");
    // Route reads this check without a lock, so it has to be replaced before Serve lets requests
    // in.
    m_hostCheck = HostCheck(bound, m_allowedHosts);
    return bound;
}

void ViewServer::Serve() {
    m_gate.Serve(
        [this](httplib::Stream& stream, bool closeAfter) { return m_server.Answer(stream, closeAfter); });
}

void ViewServer::Stop() {
    m_gate.Stop();
}

// The reference stays good for the whole request, because the runs are held by pointer and go only
// with the server.
ViewRun& ViewServer::FindRun(const std::string& id) {
    for (auto& run : m_runs)
        if (run->Id() == id)
            return *run;
    throw ApiError(404, "no run is named " + Quoted(id) + " (see /api/runs)");
}

std::string ViewServer::TemporaryPath(const std::string& suffix) {
    return (fs::path(m_tempFolder) / ("out-" + std::to_string(++m_tempCounter) + suffix)).string();
}

// The Host header is checked before any path is looked at, so a refused request does not even get
// a page file. Below, the first match answers and returns; a path that matches nothing reaches the
// 404 at the end.
void ViewServer::Route(const httplib::Request& request, httplib::Response& response) {
    try {
        // Two Host headers name no one host (HTTP asks for 400).
        if (request.get_header_value_count("Host") > 1)
            throw ApiError(400, "the request has more than one Host header");
        if (!m_hostCheck.Accepts(request.get_header_value("Host")))
            throw ApiError(421, "requests must name this machine by its address and port, not " +
                                    Quoted(request.get_header_value("Host")));
        const std::string& path = request.path;
        if (const PageFile* file = FindPageFile(path)) {
            response.set_content(reinterpret_cast<const char*>(file->data), file->size,
                                 (std::string(file->contentType) + "; charset=utf-8").c_str());
            return;
        }
        if (path == "/api/runs") {
            nlohmann::json runs = nlohmann::json::array();
            for (auto& run : m_runs)
                runs.push_back(StatusJson(*run));
            SendJson(response, 200, {{"runs", std::move(runs)}});
            return;
        }
        // The slash in the second test keeps out paths that merely begin alike, such as
        // /api/librariesX.
        if (path == kLibrariesPath || path.rfind(std::string(kLibrariesPath) + "/", 0) == 0) {
            const std::size_t length = std::string(kLibrariesPath).size();
            // The prefix has 14 characters, so /api/libraries/record gives "record" from position
            // 15. The bare path and the one with only a closing slash both give an empty name.
            RouteLibraries(path.size() > length ? path.substr(length + 1) : std::string(), request, response);
            return;
        }
        if (path.rfind(kIconsPrefix, 0) == 0) {
            std::string name = path.substr(std::string(kIconsPrefix).size());
            std::size_t image = 0;
            // Reads the leading digits and leaves end at the rest, which must be exactly ".png":
            // "12.png" gives 12, while "x.png", "-1.png" and "3.png5" are refused. Making a string
            // from end works because name's characters end in a null.
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), image);
            if (error != std::errc() || std::string(end) != ".png" || image >= m_icons.size())
                throw ApiError(404, "no icon " + Quoted(name) + " (0.png to " +
                                        std::to_string(m_icons.size() - 1) + ".png)");
            response.set_header("Cache-Control", "max-age=3600");
            response.set_content(m_icons[image], "image/png");
            return;
        }
        if (path.rfind(kRunsPrefix, 0) == 0) {
            std::string rest = path.substr(std::string(kRunsPrefix).size());
            std::size_t slash = rest.find('/');
            // "a.raw/tree" is split into "a.raw" and "tree". Without a slash, substr up to npos
            // takes the whole rest as the identifier, and an empty name asks for the run's status.
            std::string id = rest.substr(0, slash);
            std::string what = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            RouteRun(FindRun(id), what, request, response);
            return;
        }
        throw ApiError(404, "nothing is served at " + Quoted(path));
    } catch (...) {
        // DescribeError chooses the status and the message, so an ApiError thrown at any depth and
        // an unexpected exception are answered in the same JSON form.
        const ErrorReport error = DescribeError(std::current_exception());
        SendError(response, error.httpStatus, error.message);
    }
}

void ViewServer::RouteLibraries(const std::string& what, const httplib::Request& request,
                                httplib::Response& response) {
    if (what.empty())
        return SendJson(response, 200, m_libraries.Status());
    if (what == "record") {
        // Record names the valid range as 0 to the last index, which makes sense only when there
        // is at least one library; hence this check before it is called.
        if (!m_libraries.Any())
            throw ApiError(404, "msnav view was started without a library: give one with --library LIB");
        if (!request.has_param("library") || !request.has_param("record"))
            throw ApiError(400,
                           "name the record with library=I (0 for the first library given) and record=N");
        const std::size_t file = CountParam(request, "library", 0, 100000);
        const std::size_t number = CountParam(request, "record", 0, std::size_t(1) << 40);
        // Record compares the index with the libraries really given and answers 404 beyond them.
        return SendJson(response, 200, m_libraries.Record(file, number));
    }
    throw ApiError(404, "the libraries have no " + Quoted(what) + " (/api/libraries, /api/libraries/record)");
}

// The lambdas may capture the request and local variables by reference, because Call does not
// return before the run's thread has finished with them. What Call throws, a refusal or the work's
// own exception, goes up to Route.
void ViewServer::RouteRun(ViewRun& run, const std::string& what, const httplib::Request& request,
                          httplib::Response& response) {
    if (what.empty()) {
        nlohmann::json json = StatusJson(run);
        // Only a run that is ready is asked for more: Call would refuse one still opening, and the
        // page needs the progress then. Ready is a final state, so the calls below cannot meet
        // Opening again.
        if (run.Status().state == RunState::Ready) {
            // RunInfo gives its JSON as text, so it is parsed again to be set inside this object;
            // sent as it is, it would be a quoted string.
            json["info"] = nlohmann::json::parse(run.Call([](RunContext& c) { return RunInfo(c); }).body);
            // What was damaged so far: spectra read later may add to it.
            json["warnings"] =
                nlohmann::json::parse(run.Call([](RunContext& c) { return RunWarningList(c); }).body);
        }
        SendJson(response, 200, json);
        return;
    }
    if (what == "tree")
        return SendReply(response, run.Call([&](RunContext& c) { return RunTree(c, request); }));
    if (what == "filters")
        return SendReply(response, run.Call([&](RunContext& c) { return RunFilters(c, request); }));
    if (what == "spectrum")
        return SendReply(response, run.Call([&](RunContext& c) { return RunSpectrum(c, request); }));
    if (what == "warnings")
        return SendReply(response, run.Call([](RunContext& c) { return RunWarningList(c); }));
    if (what == "chromatogram")
        return SendReply(response, run.Call([&](RunContext& c) { return RunChromatogram(c, request); }));
    if (what == "item-scans")
        return SendReply(response, run.Call([&](RunContext& c) { return RunItemScans(c, request); }));
    if (what == "scan")
        return SendReply(response, run.Call([&](RunContext& c) { return RunScanHeader(c, request); }));
    if (what == "hits") {
        // The parameters are checked and the libraries taken before the run's thread is asked: a
        // library still loading holds up none of the run's other requests.
        const HitsParams params = ReadHitsParams(request);
        // Throws 409 or 422 here, before anything is queued. The pointer is held until the reply
        // is made, so the library stays alive during the search even if other settings push it out
        // of the table.
        const std::shared_ptr<const search::SpectralLibrary> library = m_libraries.Prepared(params.library);
        return SendReply(response,
                         run.Call([&](RunContext& c) { return RunHits(c, request, *library, params); }));
    }
    // The names come from the format table, so a format added there for export is served without a
    // change here: the extension .abc would answer to "export.abc".
    for (const FormatEntry* format : FormatsOf(FormatUse::Export)) {
        if (what != "export" + std::string(format->fileExtension))
            continue;
        const std::string temp = TemporaryPath(std::string(format->fileExtension));
        return SendReply(response, run.Call([&](RunContext& c) {
            return RunExport(c, request, *format, temp, run.Name());
        }));
    }
    if (what == "tree.pdf") {
        const std::string temp = TemporaryPath(".pdf");
        return SendReply(response,
                         run.Call([&](RunContext& c) { return RunPrint(c, request, temp, run.Name()); }));
    }
    // Reached only when no name matched; the message lists the export names from the same table
    // the loop above went through.
    std::string downloads;
    for (const FormatEntry* format : FormatsOf(FormatUse::Export))
        downloads += "export" + std::string(format->fileExtension) + ", ";
    throw ApiError(404, "run " + Quoted(run.Id()) + " has no " + Quoted(what) +
                            " (tree, filters, spectrum, chromatogram, item-scans, scan, hits, warnings, " +
                            downloads + "tree.pdf)");
}

} // namespace msnav::view
