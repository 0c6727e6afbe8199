// msnav view against what a hostile page or client sends: Host headers that only look local, names
// made to break headers, and clients that hold connections open without finishing a request.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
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

} // namespace viewtest
