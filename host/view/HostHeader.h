// Which Host headers the viewer answers: the defence against DNS rebinding, where a page of another site
// has its own domain name resolve to this machine and reads the runs through the visitor's browser.
#pragma once

#include <string>
#include <vector>

namespace msnav::view {

class HostCheck {
public:
    // port: the one the server listens on. allowed: names given with --allow-host (compared without
    // regard to case), taken besides this machine's addresses, "localhost" and its own host name.
    HostCheck(int port, std::vector<std::string> allowed);

    // Whether a request with this Host header may be answered: a name or address as above, and if a
    // port follows, the server's own in decimal. "[...]" must hold an IPv6 address and nothing may follow
    // the bracket but the port. An empty header (HTTP/1.0 clients) is taken: browsers always send one.
    bool Accepts(const std::string& host) const;

private:
    int m_port;
    std::vector<std::string> m_allowed; // lower case
};

} // namespace msnav::view
