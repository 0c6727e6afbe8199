// msnav view against what a hostile page or client sends: Host headers that only look local, names
// made to break headers, and clients that hold connections open without finishing a request.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ViewProcess.h"

namespace viewtest {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A raw connection to the server: what a slow or hostile client does byte by byte.
class RawConnection {
public:
    RawConnection(const std::string& address, int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons((uint16_t)port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_connected; }
    bool Send(const std::string& text) { return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) > 0; }
    // What arrives within the time given, until the peer closes or a whole answer's head is there.
    std::string Receive(std::chrono::milliseconds within) {
        timeval timeout{(time_t)(within.count() / 1000), (suseconds_t)(within.count() % 1000 * 1000)};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, (std::size_t)n);
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

int StatusOf(httplib::Client& client, const std::string& path, const httplib::Headers& headers) {
    httplib::Result r = client.Get(path.c_str(), headers);
    return r ? r->status : -1;
}

} // namespace

// Names and addresses of this machine on its own port are answered; anything that only starts or ends
// like one, another port, or two Host headers is not.
TEST(ViewHostile, HostHeadersThatOnlyLookLocalAreRefused) {
    ViewProcess view({SampleRun()});
    httplib::Client client = view.Client();
    const std::string port = std::to_string(view.Port());
    const std::string otherPort = std::to_string(view.Port() == 65535 ? 1 : view.Port() + 1);
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LOCALHOST:" + port, 200},
        {"[::1]:" + port, 200},
        {"127.0.0.1", 200},
        {"[evil.example]:" + port, 421},
        {"[evil.example]", 421},
        {"[::1].evil.example", 421},
        {"[::1].evil.example:" + port, 421},
        {"[::1]" + port, 421},
        {"[::1", 421},
        {"127.0.0.1:abc", 421},
        {"127.0.0.1:", 421},
        {"127.0.0.1:" + port + ".evil.example", 421},
        {"127.0.0.1:" + otherPort, 421},
        {"127.0.0.1:0" + port, 421}, // a port written another way is not how the page was reached
        {"127.0.0.1:" + port + ":" + port, 421},
        {"localhost.evil.example:" + port, 421},
        {"colleague.example:" + port, 421},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", c.host}}), c.status) << c.host;
    // Two Host headers, even two good ones, name no one host.
    httplib::Result twice =
        client.Get("/api/runs", {{"Host", "127.0.0.1:" + port}, {"Host", "127.0.0.1:" + port}});
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 400);
    EXPECT_NE(json::parse(twice->body)["error"].get<std::string>().find("more than one Host"),
              std::string::npos);
}

// Listening beyond loopback, --allow-host lets a colleague use the machine's name; on loopback the
// option is refused, as no one else could use it.
TEST(ViewHostile, AllowHostNamesTheMachineForOthers) {
    ViewProcess view(
        {SampleRun(), "--address", "0.0.0.0", "--allow-host", "Colleague.Example", "--allow-host", "lab7"});
    httplib::Client client("127.0.0.1", view.Port());
    const std::string port = std::to_string(view.Port());
    EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", "colleague.example:" + port}}), 200);
    EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", "lab7"}}), 200);
    EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", "colleague.example:1"}}), 421);
    EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", "other.example:" + port}}), 421);
    EXPECT_EQ(StatusOf(client, "/api/runs", {{"Host", "colleague.example.evil:" + port}}), 421);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"view", SampleRun(), "--allow-host", "lab7"},
          std::vector<std::string>{"view", SampleRun(), "--address", "0.0.0.0", "--allow-host", "lab7:80"},
          std::vector<std::string>{"view", SampleRun(), "--address", "0.0.0.0", "--allow-host", ""}}) {
        Finished refused = RunToEnd(args);
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_NE(refused.output.find("--allow-host"), std::string::npos) << refused.output;
    }
}

// A run named to end the header's file name and add a parameter of its own is downloaded under a plain
// name with the whole name encoded beside it.
TEST(ViewHostile, DownloadNamesCannotAddHeaderParameters) {
    const fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / "view-download-names";
    fs::create_directories(dir);
    const fs::path run = dir / "x\"; filename*=UTF-8''evil.html; a=\".mzML";
    fs::copy_file(SampleRun(), run, fs::copy_options::overwrite_existing);
    ViewProcess view({run.string()});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    json runs = json::parse(client.Get("/api/runs")->body)["runs"];
    const std::string id = runs[0]["id"];
    // Read raw: the HTTP library's client decodes percent-encoded header values.
    RawConnection raw(view.Host(), view.Port());
    ASSERT_TRUE(raw.Connected());
    raw.Send("GET /api/runs/" + id +
             "/export.mgf?item=Composite%20spectrum%20MS3%20788.90,650.40 HTTP/1.1\r\nHost: 127.0.0.1:" +
             std::to_string(view.Port()) + "\r\nConnection: close\r\n\r\n");
    const std::string answer = raw.Receive(std::chrono::seconds(10));
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    const std::size_t header = answer.find("\r\nContent-Disposition: ");
    ASSERT_NE(header, std::string::npos) << answer.substr(0, 300);
    const std::size_t value = header + 23;
    EXPECT_EQ(answer.substr(value, answer.find("\r\n", value) - value),
              "attachment; filename=\"x__ filename_=UTF-8__evil.html_ a=_-composite.mgf\"; "
              "filename*=UTF-8''x%22%3B%20filename%2A%3DUTF-8%27%27evil.html%3B%20a%3D%22-composite.mgf");
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Clients that connect and say nothing, or say a byte a second, hold no worker: the page's requests are
// answered at once beside them (before, each idle socket held a worker for seconds and the queue grew
// without end), and SIGTERM still ends the server at once.
TEST(ViewHostile, IdleAndTricklingClientsDoNotHoldUpOthers) {
    ViewProcess view({SampleRun()});
    view.WaitUntilOpen();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(view.Host(), view.Port()));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    std::vector<std::unique_ptr<RawConnection>> trickling;
    for (int i = 0; i < 20; ++i) {
        trickling.push_back(std::make_unique<RawConnection>(view.Host(), view.Port()));
        trickling.back()->Send("G");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string request = "ET /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (std::size_t at = 0; at < request.size() && !done; ++at) {
            for (auto& c : trickling)
                c->Send(request.substr(at, 1));
            for (int wait = 0; wait < 10 && !done; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Twenty ordinary requests, each on a new connection, and the same on one kept alive.
    httplib::Client fresh = view.Client();
    fresh.set_keep_alive(false);
    httplib::Client kept = view.Client();
    kept.set_keep_alive(true);
    for (httplib::Client* client : {&fresh, &kept}) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 20; ++i) {
            httplib::Result r = client->Get("/api/runs");
            ASSERT_TRUE(r) << i;
            EXPECT_EQ(r->status, 200);
        }
        // Well within what one held-up request took before (12 s), on a loaded machine too.
        EXPECT_LT(SecondsSince(start), 3.0);
    }
    const Clock::time_point stop = Clock::now();
    EXPECT_EQ(view.Stop(), 0);
    EXPECT_LT(SecondsSince(stop), 3.0);
    done = true;
    trickle.join();
}

// One client holds only so many connections waiting: past the bound its oldest is closed, and the
// newest is answered.
TEST(ViewHostile, AClientsOldestWaitingConnectionsMakeRoom) {
    ViewProcess view({SampleRun()});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 300; ++i)
        held.push_back(std::make_unique<RawConnection>(view.Host(), view.Port()));
    httplib::Client client = view.Client();
    httplib::Result r = client.Get("/api/runs");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The first ones were closed without an answer (the read ends at once); the last ones still wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(held.front()->Receive(std::chrono::seconds(4)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "still open";
    held.back()->Send("GET /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(held.back()->Receive(std::chrono::seconds(5)).substr(0, 12), "HTTP/1.1 200");
    held.front()->Send("GET /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(held.front()->Receive(std::chrono::milliseconds(500)), "");
}

// Answers on a kept-alive connection go out at once: the answer's parts are not held back for the
// client's delayed acknowledgement (some 40 ms a request).
TEST(ViewHostile, KeptAliveConnectionsAnswerWithoutDelay) {
    ViewProcess view({SampleRun()});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/api/runs"));
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(client.Get("/api/runs/sample.mzML")) << i;
    EXPECT_LT(SecondsSince(start), 0.4) << "20 requests on one connection";
}

// A request head that does not arrive in time is answered 408 and closed; one too large 431.
TEST(ViewHostile, RequestHeadsAreBoundInTimeAndSize) {
    ViewProcess view({SampleRun()});
    RawConnection huge(view.Host(), view.Port());
    huge.Send("GET /api/runs HTTP/1.1\r\nX-Filler: " + std::string(70 * 1024, 'a'));
    EXPECT_EQ(huge.Receive(std::chrono::seconds(5)).substr(0, 12), "HTTP/1.1 431");
    RawConnection slow(view.Host(), view.Port());
    slow.Send("GET /api/runs HTTP/1.1\r\n");
    const Clock::time_point start = Clock::now();
    const std::string answer = slow.Receive(std::chrono::seconds(20));
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
    EXPECT_GT(SecondsSince(start), 5.0);
}

} // namespace viewtest
