/*
 * Decides whether a Host header names this server by splitting it into a name and a port and
 * testing each as text, with no DNS lookup. The allowed names are lowered once at construction,
 * and Accepts only reads them.
 */
#include "host/view/HostHeader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <unistd.h>

namespace msnav::view {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

HostCheck::HostCheck(int port, std::vector<std::string> allowed) : m_port(port) {
    for (std::string& name : allowed)
        m_allowed.push_back(Lower(std::move(name)));
}

bool HostCheck::Accepts(const std::string& host) const {
    if (host.empty())
        return true;
    std::string name, port;
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        name = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        // After the bracket comes nothing, or a colon with at least one character: "[::1]:8080"
        // gives port "8080", while "[::1]:" is refused.
        if (!rest.empty() && (rest[0] != ':' || (port = rest.substr(1)).empty()))
            return false;
        in6_addr v6{};
        if (inet_pton(AF_INET6, name.c_str(), &v6) != 1)
            return false;
    } else {
        // The first colon splits, so an IPv6 address without brackets ("::1") leaves an empty name
        // and is refused.
        const std::size_t colon = host.find(':');
        name = Lower(host.substr(0, colon));
        if (colon != std::string::npos && (port = host.substr(colon + 1)).empty())
            return false;
        in_addr v4{};
        // The last byte stays zero, so a host name cut to fit is still terminated.
        char own[256] = "";
        const bool known = name == "localhost" || inet_pton(AF_INET, name.c_str(), &v4) == 1 ||
                           std::find(m_allowed.begin(), m_allowed.end(), name) != m_allowed.end() ||
                           (gethostname(own, sizeof own - 1) == 0 && own[0] != '\0' && name == Lower(own));
        if (!known)
            return false;
    }
    // A port other than the server's, or written otherwise than browsers write it, is not how this
    // server is reached.
    return port.empty() || port == std::to_string(m_port);
}

} // namespace msnav::view
