// msnav view over HTTP: what the API answers, what it refuses, and that it holds up under concurrent
// and hostile requests.
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ViewProcess.h"

namespace viewtest {
namespace {

using nlohmann::json;

// The label is already percent-encoded, because the tests append it to a query as it is. Decoded,
// it is the label that the tree gives for path 3.0.1.
const char* kComposite = "Composite%20spectrum%20MS3%20788.90,650.40";

// One server is started for the whole suite and shared by its tests, so a test must not stop it or
// depend on what another one asked before. Tests that need other arguments or their own run start
// a ViewProcess themselves.
class ViewApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_view = new ViewProcess({SampleRun()});
        // Waiting here spares the tests from handling the answers given while the run is being
        // opened.
        s_view->WaitUntilOpen();
    }
    static void TearDownTestSuite() {
        delete s_view;
        s_view = nullptr;
    }

    // Each call makes its own client, so no connection state passes from one request to the next.
    // The result is empty when no answer came, and callers check that before they use it.
    static httplib::Result Get(const std::string& path) {
        httplib::Client client = s_view->Client();
        return client.Get(path.c_str());
    }
    // GoogleTest's ASSERT macros work only in functions that return void, so this one reports with
    // EXPECT and returns a null value when there was no answer. Text that is not JSON gives a
    // discarded value instead of an exception.
    static json GetJson(const std::string& path, int expectedStatus = 200) {
        httplib::Result result = Get(path);
        EXPECT_TRUE(result) << path;
        if (!result)
            return json();
        EXPECT_EQ(result->status, expectedStatus) << path << ": " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8") << path;
        return json::parse(result->body, nullptr, false);
    }

    static ViewProcess* s_view;
};
ViewProcess* ViewApi::s_view = nullptr;

// A browser offers brotli with every request; JSON answers go uncompressed (the library's brotli at its
// slowest setting took 38 s for a 30 MB answer).
TEST_F(ViewApi, AnswersJsonUncompressedWhateverTheBrowserOffers) {
    httplib::Client client = s_view->Client();
    // Without this the client would unpack a compressed body itself; with it, the JSON check below
    // sees the bytes as they were sent.
    client.set_decompress(false);
    httplib::Result result =
        client.Get("/api/runs/sample.mzML/tree?all=1", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_FALSE(result->has_header("Content-Encoding")) << result->get_header_value("Content-Encoding");
    EXPECT_TRUE(json::accept(result->body));
}

TEST_F(ViewApi, ListsTheRunAndItsTreeAPageAtATime) {
    json runs = GetJson("/api/runs");
    ASSERT_EQ(runs["runs"].size(), 1u);
    EXPECT_EQ(runs["runs"][0]["id"], "sample.mzML");
    // The total in the list of runs counts scans, the same 42 that the run's own answer gives
    // under info.
    EXPECT_EQ(runs["runs"][0]["total"], 42);
    json run = GetJson("/api/runs/sample.mzML");
    EXPECT_EQ(run["state"], "ready");
    EXPECT_EQ(run["info"]["scans"], 42);
    EXPECT_DOUBLE_EQ(run["info"]["time_range"]["low"].get<double>(), 12.0);

    // Paths are made of positions counted from zero: the fourth item at the top has path 3, and
    // its first child has path 3.0.
    json top = GetJson("/api/runs/sample.mzML/tree");
    EXPECT_EQ(top["total"], 6);
    EXPECT_EQ(top["items"][3]["label"], "MS2 precursor 788.90");
    EXPECT_EQ(top["items"][3]["path"], "3");
    EXPECT_EQ(top["items"][3]["kind"], "precursor");
    EXPECT_TRUE(top["items"][3]["has_children"].get<bool>());
    // A page of two from the fifth on.
    json page = GetJson("/api/runs/sample.mzML/tree?offset=4&limit=2");
    // The offset counts from zero as well, so offset=4 starts at the fifth item. Its path stays 4,
    // the position in the whole tree, although it comes first in this page; a client can therefore
    // ask for its children directly.
    ASSERT_EQ(page["items"].size(), 2u);
    EXPECT_EQ(page["items"][0]["label"], "MS2 precursor 955.47");
    EXPECT_EQ(page["items"][0]["path"], "4");
    // Children on demand, by path.
    json children = GetJson("/api/runs/sample.mzML/tree?path=3.0");
    EXPECT_EQ(children["items"][1]["label"], "Composite spectrum MS3 788.90,650.40");
    EXPECT_EQ(children["items"][1]["path"], "3.0.1");
    // Everything below the top, stopped at the limit.
    json all = GetJson("/api/runs/sample.mzML/tree?all=1&limit=5");
    // Six items stand at the top alone, so a limit of five is bound to cut the answer short.
    EXPECT_TRUE(all["truncated"].get<bool>());
    // The processing filter texts, and fewer of them in a mass window.
    json filters = GetJson("/api/runs/sample.mzML/filters");
    EXPECT_NE(std::find(filters["filters"].begin(), filters["filters"].end(),
                        "Composite spectrum MS3 788.90,650.40"),
              filters["filters"].end());
    json narrowed = GetJson("/api/runs/sample.mzML/filters?mass=700:900");
    // The window has to drop some texts, and each one that stays must name 788.90, which lies
    // between 700 and 900.
    EXPECT_LT(narrowed["filters"].size(), filters["filters"].size());
    for (const json& text : narrowed["filters"])
        EXPECT_NE(text.get<std::string>().find("788.90"), std::string::npos) << text;
    // By experiment: the experiments' precursors, their scans under them.
    json experiments = GetJson("/api/runs/sample.mzML/tree?mode=experiment&all=1");
    // With all=1 the children come nested in the same answer, so they can be read without a second
    // request by path.
    EXPECT_EQ(experiments["items"][0]["label"], "Precursor 445.12");
    EXPECT_EQ(experiments["items"][0]["kind"], "experiment precursor");
    EXPECT_EQ(experiments["items"][0]["children"][0]["kind"], "scan");
    // Scan items on: the average is followed by its scans.
    json scans = GetJson("/api/runs/sample.mzML/tree?scans=1&path=3.0");
    EXPECT_EQ(scans["items"][2]["label"], "Average spectrum MS3 788.90,650.40 (11-33)");
    EXPECT_EQ(scans["items"][3]["label"], "11 at 13.65 mins");
    EXPECT_EQ(scans["items"][3]["kind"], "scan");
    // The scan number is also given as a number of its own, so a client need not take it out of
    // the label.
    EXPECT_EQ(scans["items"][3]["scan"], 11);
}

TEST_F(ViewApi, SpectraOfAnItemAFilterTextAndAScanAgree) {
    // The same spectrum is asked for by its label, by its place in the tree and as a filter text.
    // The peak lists are compared as JSON arrays, so they must agree in count, order and value.
    json byItem = GetJson(std::string("/api/runs/sample.mzML/spectrum?item=") + kComposite);
    json byPath = GetJson("/api/runs/sample.mzML/spectrum?path=3.0.1");
    json byFilter = GetJson(std::string("/api/runs/sample.mzML/spectrum?filter=") + kComposite);
    EXPECT_EQ(byItem["kind"], "composite");
    // The composite spans the same scans, 11 to 33, as the average spectrum listed beside it in
    // the tree.
    EXPECT_EQ(byItem["first_scan"], 11);
    EXPECT_EQ(byItem["last_scan"], 33);
    EXPECT_EQ(byItem["data_type"], "centroid");
    EXPECT_EQ(byItem["peaks"].size(), 449u);
    EXPECT_EQ(byItem["peaks"], byPath["peaks"]);
    EXPECT_EQ(byItem["peaks"], byFilter["peaks"]);
    ASSERT_EQ(byItem["labels"].size(), 2u);
    EXPECT_EQ(byItem["labels"][1]["text"], "PM MS3");

    json normalised = GetJson(std::string("/api/runs/sample.mzML/spectrum?normalize=1&item=") + kComposite);
    // Only a difference is required here: it shows that the option reaches the analysis, not how
    // the intensities are scaled.
    EXPECT_NE(normalised["peaks"], byItem["peaks"]);

    json scan = GetJson("/api/runs/sample.mzML/spectrum?scan=20");
    EXPECT_EQ(scan["kind"], "single");
    EXPECT_EQ(scan["first_scan"], 20);
    EXPECT_FALSE(scan["peaks"].empty());
    // A scan item's label gives the same scan.
    EXPECT_EQ(GetJson("/api/runs/sample.mzML/spectrum?item=20%20at%2014.60%20mins")["peaks"], scan["peaks"]);
}

TEST_F(ViewApi, DownloadsTheCompositeAndThePrintedTree) {
    // The format comes from the extension in the path and the spectrum from the query.
    httplib::Result mzml = Get(std::string("/api/runs/sample.mzML/export.mzML?item=") + kComposite);
    ASSERT_TRUE(mzml);
    EXPECT_EQ(mzml->status, 200);
    // The name is given twice, plainly and in the encoded UTF-8 form, and both are made from the
    // run's name without its extension, the kind of spectrum and the format's extension.
    EXPECT_EQ(mzml->get_header_value("Content-Disposition"),
              "attachment; filename=\"sample-composite.mzML\"; filename*=UTF-8''sample-composite.mzML");
    EXPECT_NE(mzml->body.find("<indexedmzML"), std::string::npos);
    // Inside the file the composite carries a filter line, not the label under which it was
    // requested.
    EXPECT_NE(mzml->body.find("CMP ms3 788.90 650.40"), std::string::npos);
    // Averages and scans are spectra to download too.
    for (const char* item : {"Average%20spectrum%20MS2%20788.90%20(10-32)", "20%20at%2014.60%20mins"}) {
        httplib::Result mgf = Get(std::string("/api/runs/sample.mzML/export.mgf?item=") + item);
        ASSERT_TRUE(mgf);
        EXPECT_EQ(mgf->status, 200) << item << ": " << mgf->body.substr(0, 200);
        // The newline after the number pins the whole value to five decimals; a mass of 788.900001
        // printed with more digits would not match.
        EXPECT_NE(mgf->body.find("PEPMASS=788.90000\n"), std::string::npos) << item;
    }

    httplib::Result pdf = Get("/api/runs/sample.mzML/tree.pdf?mode=experiment");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    // A PDF file begins with these five characters, so an error text sent under the right media
    // type would not pass.
    EXPECT_EQ(pdf->body.substr(0, 5), "%PDF-");
}

TEST_F(ViewApi, ServesThePageAndTheIconsAndNoOtherPath) {
    httplib::Result index = Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_NE(index->body.find("<script src=\"/app.js\">"), std::string::npos);
    for (const char* file : {"/app.js", "/app.css"}) {
        httplib::Result r = Get(file);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << file;
        // The size shows that real content is served, not an empty or stub file.
        EXPECT_GT(r->body.size(), 1000u) << file;
    }
    httplib::Result icon = Get("/api/icons/11.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    // A PNG file starts with the byte 0x89 and then the letters PNG, so the comparison begins at
    // the second byte.
    EXPECT_EQ(icon->body.substr(1, 3), "PNG");
}

// Every hostile or malformed request gets a 4xx JSON error naming the problem, and the server
// answers on.
TEST_F(ViewApi, RefusesBadRequestsWithJsonErrors) {
    // These are all digits, so the text would pass as one step of an item path; it is its length
    // that must be refused.
    const std::string longText(600, '1');
    // The last field is a part of the error text, not the whole of it, so the wording around it
    // may change.
    struct Case {
        std::string path;
        int status;
        std::string says;
    };
    // The status tells the kind of refusal: 400 for a parameter that cannot be read or is missing,
    // 404 for something well formed that does not exist, 422 for an item that exists but is no
    // spectrum. So path=1..2 gives 400 and path=99 gives 404. The export of a scan by number gives
    // 400, although the spectrum request accepts scan=20. Filter bytes that are not UTF-8 must
    // still lead to an answer that parses as JSON.
    const std::vector<Case> cases = {
        {"/api/runs/nope/tree", 404, "no run is named 'nope'"},
        {"/api/runs/../../../etc/passwd", 404, ""},
        {"/%2e%2e/%2e%2e/etc/passwd", 404, "nothing is served"},
        {"/app.js/../../../../etc/passwd", 404, ""},
        {"/..%2f..%2fetc%2fpasswd", 404, "nothing is served"},
        {"/api/runs/sample.mzML/..%2f..%2f..%2fetc%2fpasswd", 404, "has no"},
        {"/api/icons/../../res/icons/14601-ms1.bmp", 404, ""},
        {"/api/icons/99.png", 404, "no icon"},
        {"/api/icons/-1.png", 404, "no icon"},
        {"/api/runs/sample.mzML/secrets", 404, "has no 'secrets'"},
        {"/api/runs/sample.mzML/tree?path=99", 404, "no tree item at path '99'"},
        {"/api/runs/sample.mzML/tree?path=1..2", 400, "malformed item path"},
        {"/api/runs/sample.mzML/tree?path=-1", 400, "malformed item path"},
        {"/api/runs/sample.mzML/tree?path=99999999999999999999999", 400, "malformed item path"},
        {"/api/runs/sample.mzML/tree?path=" + longText, 400, "longer than"},
        {"/api/runs/sample.mzML/tree?mode=sideways", 400, "parameter 'mode'"},
        {"/api/runs/sample.mzML/tree?scans=maybe", 400, "parameter 'scans'"},
        {"/api/runs/sample.mzML/tree?tolerance=abc", 400, "tolerance"},
        {"/api/runs/sample.mzML/tree?tolerance=1e300", 400, "tolerance"},
        {"/api/runs/sample.mzML/tree?tolerance=nan", 400, "tolerance"},
        {"/api/runs/sample.mzML/tree?time=9:2", 400, "time"},
        {"/api/runs/sample.mzML/tree?mass=500", 400, "mass"},
        {"/api/runs/sample.mzML/tree?offset=-5", 400, "parameter 'offset'"},
        {"/api/runs/sample.mzML/tree?limit=100000000000000000000000", 400, "parameter 'limit'"},
        {"/api/runs/sample.mzML/tree?limit=1&limit=2", 400, "more than once"},
        {"/api/runs/sample.mzML/spectrum", 400, "name the spectrum"},
        {"/api/runs/sample.mzML/spectrum?scan=0", 404, "no scan 0"},
        {"/api/runs/sample.mzML/spectrum?scan=2147483647", 404, "no scan"},
        {"/api/runs/sample.mzML/spectrum?scan=1e3", 400, "parameter 'scan'"},
        {"/api/runs/sample.mzML/spectrum?item=Composite%20spectrum%20MS3%201.00,2.00", 404, "no item"},
        {"/api/runs/sample.mzML/spectrum?item=MS2%20precursor%20788.90", 422, "is a precursor item"},
        {"/api/runs/sample.mzML/spectrum?filter=%00%ff%fe", 400, "NUL"},
        {"/api/runs/sample.mzML/spectrum?filter=%ff%fe%80", 404, "no item"},
        {"/api/runs/sample.mzML/export.mzML", 400, "name the composite"},
        {"/api/runs/sample.mzML/export.mgf?item=MS2%20precursor%20788.90", 422, "is a precursor item"},
        {"/api/runs/sample.mzML/export.mzML?scan=20", 400, "name the composite"},
        {"/" + std::string(20000, 'a'), 414, ""},
    };
    for (const Case& c : cases) {
        httplib::Result result = Get(c.path);
        // Without an answer there is nothing more to check, and a server that has ended would fail
        // each later case too, so the test stops here.
        ASSERT_TRUE(result) << c.path.substr(0, 80) << ": no answer";
        EXPECT_EQ(result->status, c.status) << c.path.substr(0, 80) << ": " << result->body;
        json body = json::parse(result->body, nullptr, false);
        // A body that is not JSON was parsed to a discarded value, which is no object, so it fails
        // here with its text shown.
        ASSERT_TRUE(body.is_object()) << c.path.substr(0, 80) << ": " << result->body.substr(0, 200);
        // The status is repeated in the body and must agree with the one in the header.
        EXPECT_EQ(body["status"], c.status);
        EXPECT_NE(body["error"].get<std::string>().find(c.says), std::string::npos)
            << c.path.substr(0, 80) << ": " << body["error"].get<std::string>();
        // Entries of /etc/passwd, which several of the paths reach for, include one that starts
        // with this text.
        EXPECT_EQ(body["error"].get<std::string>().find("root:"), std::string::npos)
            << "a file's content leaked";
    }
    httplib::Client client = s_view->Client();
    // A page of another site whose name was made to resolve to this machine is refused; this machine's
    // own names and addresses are not.
    for (const auto& [host, status] :
         std::vector<std::pair<std::string, int>>{{"attacker.example:" + std::to_string(s_view->Port()), 421},
                                                  {"localhost.attacker.example", 421},
                                                  {"localhost:" + std::to_string(s_view->Port()), 200},
                                                  {"127.0.0.1:" + std::to_string(s_view->Port()), 200},
                                                  {"[::1]:" + std::to_string(s_view->Port()), 200}}) {
        httplib::Result r = client.Get("/api/runs", {{"Host", host}});
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->status, status) << host << ": " << r->body;
    }
    // The path is one that GET answers, so the 405 is due to the method alone.
    httplib::Result post = client.Post("/api/runs", "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    // Still serving.
    EXPECT_EQ(GetJson("/api/runs")["runs"].size(), 1u);
}

// Requests to one run with different analyses, from many threads at once, get exactly the answers they
// get one at a time: the run's requests are done one after another, each with its own analysis.
TEST_F(ViewApi, ConcurrentRequestsToOneRunGetTheirOwnAnswers) {
    // The requests differ in mode, tolerance, mass window, scan items and normalising, so an
    // analysis left over from another request would show up as a different body.
    const std::vector<std::string> paths = {
        "/api/runs/sample.mzML/tree?scans=1&path=3.0",
        "/api/runs/sample.mzML/tree?mode=experiment",
        "/api/runs/sample.mzML/tree?tolerance=0.01",
        "/api/runs/sample.mzML/tree?mass=500:800",
        std::string("/api/runs/sample.mzML/spectrum?item=") + kComposite,
        std::string("/api/runs/sample.mzML/spectrum?normalize=1&scans=1&item=") + kComposite,
        "/api/runs/sample.mzML/spectrum?scan=33",
    };
    // The answers taken one at a time are the reference. Bodies are compared byte for byte, which
    // requires the same request to give the same text each time.
    std::vector<std::string> expected;
    for (const std::string& path : paths) {
        httplib::Result r = Get(path);
        ASSERT_TRUE(r && r->status == 200) << path;
        expected.push_back(r->body);
    }
    // The threads only count, and the checks are made after they have ended. The counters are
    // atomic because all the threads add to them.
    std::atomic<int> wrong{0}, refused{0}, answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own client, so the requests go out side by side and do not wait
            // for one shared connection.
            httplib::Client client = s_view->Client();
            for (int i = 0; i < 8; ++i) {
                // The thread's number shifts its starting point: thread 0 asks for paths 0, 1, 2
                // and so on, thread 5 for 5, 6, 0, 1. Threads running in step thus ask for
                // different things.
                std::size_t which = (std::size_t)(t + i) % paths.size();
                httplib::Result r = client.Get(paths[which].c_str());
                if (!r)
                    ++wrong;
                else if (r->status == 429)
                    ++refused; // the run's queue was full: a clear answer, not a wrong one
                else if (r->status != 200 || r->body != expected[which])
                    ++wrong;
                else
                    ++answered;
            }
        });
    // The threads use the local variables by reference, so they must have ended before the
    // counters are read and before the test returns.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Twelve threads with eight requests each make 96, so more than half must be answered in full.
    // A server that turned most of them away with 429 would fail.
    EXPECT_GT(answered.load(), 48);
}

// The address of this machine other than loopback, if it has one.
std::string OtherAddress() {
    ifaddrs* list = nullptr;
    std::string found;
    // An empty text stands for a failed query as well as for a machine with no such address.
    if (::getifaddrs(&list) != 0)
        return found;
    // The search stops at the first match. An entry may have no address at all, so the pointer is
    // tested before its family is read.
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            if (ntohl(in->sin_addr.s_addr) >> 24 != 127 &&
                inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                found = text;
        }
    ::freeifaddrs(list);
    return found;
}

// The address must be IPv4 in dotted form, and the port is turned to network order. Nothing is
// sent: the connection is closed as soon as it is known whether it could be made.
bool Connects(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

TEST(ViewServing, ListensOnLoopbackByDefault) {
    ViewProcess view({SampleRun()});
    EXPECT_EQ(view.Host(), "127.0.0.1");
    EXPECT_TRUE(Connects("127.0.0.1", view.Port()));
    const std::string other = OtherAddress();
    // A machine that has loopback only cannot show the difference, so the check is left out there.
    if (!other.empty()) {
        EXPECT_FALSE(Connects(other, view.Port())) << "reachable at " << other;
    }
    // SIGTERM ends it cleanly.
    EXPECT_EQ(view.Stop(), 0);
}

// A signal right after the address is printed may come before the server listens; it must still end.
TEST(ViewServing, EndsOnASignalThatComesAtOnce) {
    // The constructor returns once the address is printed and the signal follows at once, with no
    // wait for the run. Where it falls in the start-up varies, hence ten rounds. A process killed
    // by the signal would give 128 + 15 = 143 instead of 0.
    for (int i = 0; i < 10; ++i) {
        ViewProcess view({SampleRun()});
        EXPECT_EQ(view.Stop(), 0) << "round " << i;
    }
}

// A loopback port that was free a moment ago: the system's pick for a socket bound to port 0. Other
// tests start servers at the same time, so a fixed neighbour of a taken port may be taken too.
int RecentlyFreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port stays 0 when a step fails, and the caller checks for that.
    int port = 0;
    // The order matters: the zeroed address asks bind for port 0, which lets the system choose,
    // and only then can getsockname write the chosen port back into the address.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The socket never listened or had a connection, so the port can be bound again as soon as it
    // is closed.
    if (fd >= 0)
        close(fd);
    return port;
}

TEST(ViewServing, TakesTheGivenPortAndSaysWhenItIsTaken) {
    // This server has to stay alive to the end of the test, as its port is the taken one below.
    ViewProcess first({SampleRun()});
    const int given = RecentlyFreePort();
    ASSERT_NE(given, 0);
    ViewProcess second({SampleRun(), "--port", std::to_string(given)});
    EXPECT_EQ(second.Port(), given);
    Finished taken = RunToEnd({"view", SampleRun(), "--port", std::to_string(first.Port())});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.output.find("cannot listen on 127.0.0.1 port " + std::to_string(first.Port())),
              std::string::npos)
        << taken.output;
    // Ports end at 65535. A value that cannot be a port is a usage error with status 2, while a
    // valid port that is taken gives status 1.
    Finished badPort = RunToEnd({"view", "--port", "70000"});
    EXPECT_EQ(badPort.status, 2) << badPort.output;
}

// A run of many spectra is opened in the background: the server answers at once, a request for the
// run's tree while it opens is refused with its state, and the spectra read are reported to the end.
TEST(ViewServing, ReportsTheProgressOfOpeningARun) {
    // The file's name becomes the run's identifier, so the request paths below have to change
    // along with it.
    const std::string run = std::string(MSNAV_BINARY_DIR) + "/test-output/view-20000-spectra.mzML";
    std::filesystem::create_directories(std::filesystem::path(run).parent_path());
    ASSERT_EQ(std::system((std::string(MAKE_LARGE_RUN) + " '" + run + "' 20000 >/dev/null").c_str()), 0);
    // There is no wait until the run is open, because the time before that is what the test
    // watches.
    ViewProcess view({run});
    httplib::Client client = view.Client();
    bool sawOpening = false;
    json status;
    // With a pause of 2 ms after each round this allows at least six seconds for opening. If the
    // run is still opening after the last round, the check for ready below fails.
    for (int i = 0; i < 3000; ++i) {
        status = json::parse(client.Get("/api/runs")->body)["runs"][0];
        if (status["state"] != "opening")
            break;
        sawOpening = true;
        httplib::Result tree = client.Get("/api/runs/view-20000-spectra.mzML/tree");
        ASSERT_TRUE(tree);
        // Either still opening (409) or open by now.
        EXPECT_TRUE(tree->status == 409 || tree->status == 200) << tree->body;
        if (tree->status == 409) {
            EXPECT_NE(tree->body.find("is still being opened"), std::string::npos) << tree->body;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(status["state"], "ready") << status;
    EXPECT_EQ(status["done"], 20000);
    EXPECT_EQ(status["total"], 20000);
    // Whether the opening was seen is recorded and not required: a fast machine may finish it
    // before the first request.
    RecordProperty("saw_opening", sawOpening ? "yes" : "no");
    std::filesystem::remove(run);
}

// A damaged scan is named in the run's answer once a request has read it, with its id and the reason;
// before that the run answers with no warnings, and the damage costs the server nothing.
TEST(ViewServing, NamesTheDamagedScansOfARunItHasRead) {
    std::ifstream in(SampleRun(), std::ios::binary);
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The quote after scan=3 keeps it from matching scan 30 and the like. The search for <binary>
    // goes on from there, and adding 8, the length of that tag, gives the first character of the
    // scan's first array.
    const std::size_t at = doc.find("<binary>", doc.find("scan=3\"")) + 8;
    // A failed search returns the largest size, and adding 8 wraps it round to 7, so this check
    // catches a missing scan or tag before the text is changed.
    ASSERT_GT(at, 8u);
    doc[at] = '-'; // outside the base64 alphabet
    const std::string run = std::string(MSNAV_BINARY_DIR) + "/test-output/view-damaged.mzML";
    std::filesystem::create_directories(std::filesystem::path(run).parent_path());
    // The temporary stream closes the file at the end of the statement, so it is complete when the
    // server opens it. One character was replaced by another, so the byte offsets of everything
    // else in the document are unchanged.
    std::ofstream(run, std::ios::binary) << doc;

    ViewProcess view({run});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    json before = json::parse(client.Get("/api/runs/view-damaged.mzML")->body);
    EXPECT_EQ(before["warnings"], json::array()) << before;
    httplib::Result spectrum = client.Get("/api/runs/view-damaged.mzML/spectrum?scan=3");
    ASSERT_TRUE(spectrum);
    // The damage does not make the request fail: the spectrum is answered with 200, and the
    // problem is told in the run's warnings.
    EXPECT_EQ(spectrum->status, 200) << spectrum->body;
    json after = json::parse(client.Get("/api/runs/view-damaged.mzML")->body);
    EXPECT_EQ(after["state"], "ready");
    // The whole list is compared, so there must be exactly one warning, with just these three
    // fields.
    EXPECT_EQ(after["warnings"],
              json::parse(R"([{"scan": 3, "id": "controllerType=0 controllerNumber=1 scan=3",
                                                  "message": "the m/z array is not valid base64"}])"))
        << after;
    std::filesystem::remove(run);
}

// --open starts the desktop's browser (xdg-open, found on PATH) on the address; without one the
// server says so and serves all the same.
TEST(ViewServing, OpensTheBrowserOnTheAddress) {
    const std::string folder = std::string(MSNAV_BINARY_DIR) + "/test-output/view-open";
    std::filesystem::create_directories(folder);
    const std::string opened = folder + "/opened.txt";
    // A file left by an earlier round would hold an old port and be taken for this one's answer.
    std::filesystem::remove(opened);
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(folder + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    }
    std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
    ViewProcess view({SampleRun(), "--open"}, folder + ":/usr/bin:/bin");
    const std::string url = "http://127.0.0.1:" + std::to_string(view.Port()) + "/";
    std::string got;
    // The browser is started apart from the server, so the file may come late, or be there but
    // still empty. It is read again until it has text, for at least five seconds in all.
    for (int i = 0; i < 100 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(opened);
        std::getline(in, got);
    }
    EXPECT_EQ(got, url);

    // The search path is one folder that does not exist, so xdg-open cannot be found even where it
    // is installed.
    ViewProcess without({SampleRun(), "--open"}, folder + "/nothing-here");
    EXPECT_TRUE(without.WaitToSay("cannot start xdg-open; open " + std::string("http://127.0.0.1:") +
                                  std::to_string(without.Port()) + "/ yourself"))
        << without.Said();
    EXPECT_TRUE(without.Client().Get("/api/runs"));
}

// Runs of the same name get their own identifiers; a run that cannot be read is reported for itself
// and the others are served.
TEST(ViewServing, ServesSeveralRunsAndReportsOneThatFails) {
    const std::string missing = std::string(MSNAV_BINARY_DIR) + "/no-such-run.mzML";
    ViewProcess view({SampleRun(), SampleRun(), missing});
    // A run that failed counts as no longer being opened, so the missing one does not hold this
    // up.
    view.WaitUntilOpen();
    // The message may come after the address, where the constructor stops reading, so it has to be
    // waited for.
    EXPECT_TRUE(view.WaitToSay("msnav view: cannot open run '" + missing + "': no such file")) << view.Said();
    httplib::Client client = view.Client();
    json runs = json::parse(client.Get("/api/runs")->body)["runs"];
    ASSERT_EQ(runs.size(), 3u);
    // The list keeps the order of the arguments. The first run of a name keeps it as its
    // identifier, and the second gets -2 added.
    EXPECT_EQ(runs[0]["id"], "sample.mzML");
    EXPECT_EQ(runs[1]["id"], "sample.mzML-2");
    EXPECT_EQ(runs[2]["state"], "failed");
    EXPECT_NE(runs[2]["error"].get<std::string>().find("no such file"), std::string::npos) << runs[2];
    httplib::Result failed = client.Get("/api/runs/no-such-run.mzML/tree");
    ASSERT_TRUE(failed);
    // The failed run is known by its identifier, so it gives 422; a name that belongs to no run
    // gives 404.
    EXPECT_EQ(failed->status, 422);
    httplib::Result second = client.Get("/api/runs/sample.mzML-2/tree");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
}

} // namespace
} // namespace viewtest
