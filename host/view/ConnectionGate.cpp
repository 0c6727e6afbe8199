/*
 * Serves HTTP connections with a few worker threads, while one gate thread holds the connections
 * that wait for a request. The gate accepts sockets, reads until a request's head is complete and
 * queues the connection; a worker answers through a GateStream and either closes the socket or
 * hands it back through m_returned. The waiting tables belong to the gate thread alone, while the
 * two queues between the threads are guarded by m_lock. Bind must succeed before Serve, which
 * blocks until Stop is called from elsewhere.
 */
#include "host/view/ConnectionGate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace msnav::view {

using Clock = std::chrono::steady_clock;

// Held by one owner at a time: a slot of m_waiting, the ready queue, a worker or the returned
// list. It has no destructor that closes fd, so whoever drops a connection must close the socket
// first.
struct ConnectionGate::Connection {
    int fd = -1;
    std::string client;  // the peer's address
    std::string pending; // read but not yet taken by a request
    std::size_t served = 0;
};

// A connection in the gate's care, stored in m_waiting at the index of its descriptor. An empty
// slot means that the gate is not watching that descriptor.
struct ConnectionGate::Waiting {
    std::unique_ptr<Connection> connection;
    Clock::time_point deadline;
    // Grows with each call of Wait, so the smallest value marks the connection that has waited
    // longest. Descriptor numbers could not tell this, since the system reuses them.
    std::uint64_t sequence = 0;
    bool idle = false; // kept alive and nothing of a next request has come
};

namespace {

// An empty line ends an HTTP head. Bytes after it, such as the start of a body, may already be in
// the buffer and stay there for GateStream.
bool HeadComplete(const std::string& bytes) {
    return bytes.find("\r\n\r\n") != std::string::npos;
}

// Best effort, on a socket about to be closed: a short answer that says why.
void SendFinalAnswer(int fd, int status, const char* reason, const std::string& message) {
    // The message goes into the JSON text unescaped, so it must hold no quotes, backslashes or
    // control characters; the callers here pass fixed texts.
    const std::string body = "{\"error\": \"" + message + "\", \"status\": " + std::to_string(status) + "}";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " + reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// For a family other than IPv4 and IPv6 the text is empty and *port keeps its value, so a caller
// sets its default beforehand. A null port means that only the address is wanted.
std::string AddressText(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        if (port)
            *port = ntohs(in6->sin6_port);
    } else if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (port)
            *port = ntohs(in->sin_port);
    }
    return text;
}

// The HTTP library's view of one request on a connection whose head the gate has read: the bytes
// already read first, then the socket, each wait bounded and cut short by Stop.
class GateStream : public httplib::Stream {
public:
    // The read deadline starts here and is shared by all reads of the request, so a stream must be
    // made afresh for each request. The connection must outlive the stream, which keeps only a
    // reference.
    GateStream(ConnectionGate::Connection& connection, int stopped, std::chrono::milliseconds timeout)
        : m_connection(connection), m_stopped(stopped), m_timeout(timeout),
          m_readDeadline(Clock::now() + timeout) {}

    bool is_readable() const override {
        return !m_connection.pending.empty() || WaitFor(POLLIN, m_readDeadline);
    }
    bool is_writable() const override { return WaitFor(POLLOUT, Clock::now() + m_timeout); }

    ssize_t read(char* ptr, size_t size) override {
        std::string& pending = m_connection.pending;
        if (!pending.empty()) {
            // Only what was asked for is taken. Bytes left over after the request, such as the
            // head of the next one, stay in pending, where Wait looks for them.
            const std::size_t n = std::min(size, pending.size());
            std::memcpy(ptr, pending.data(), n);
            pending.erase(0, n);
            return (ssize_t)n;
        }
        // The rest of a request (its body) must come within the time, however it trickles.
        while (true) {
            // Tries the socket first and polls only when it is empty. A result of 0 is the peer's
            // end of stream and goes to the caller like a byte count.
            const ssize_t n = ::recv(m_connection.fd, ptr, size, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return n;
            if (!WaitFor(POLLIN, m_readDeadline))
                return -1;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Unlike reads, each write gets the full timeout anew, so a long answer may take longer in
        // total as long as it keeps moving. A call may send less than size and returns the count
        // sent.
        const Clock::time_point deadline = Clock::now() + m_timeout;
        while (true) {
            const ssize_t n = ::send(m_connection.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return n;
            if (!WaitFor(POLLOUT, deadline))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        port = 0;
        if (::getpeername(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = AddressText(address, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        port = 0;
        if (::getsockname(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = AddressText(address, &port);
    }
    socket_t socket() const override { return m_connection.fd; }

private:
    // Whether the socket is ready before the deadline, and Stop has not come.
    bool WaitFor(short events, Clock::time_point deadline) const {
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // The second descriptor is the stop event. Nothing reads it back, so once Stop has
            // written to it, it stays readable and ends the waits of all workers, not just one.
            pollfd fds[2] = {{m_connection.fd, events, 0}, {m_stopped, POLLIN, 0}};
            const int n = ::poll(fds, 2, (int)left);
            if (n < 0 && errno == EINTR)
                continue;
            // Stop wins even when the socket is ready too. Error and hang-up flags also count as
            // ready, so that the following recv or send reports the actual failure.
            return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
        }
    }

    ConnectionGate::Connection& m_connection;
    int m_stopped;
    std::chrono::milliseconds m_timeout;
    Clock::time_point m_readDeadline;
};

} // namespace

// A constructor without exceptions cannot report a failed descriptor; the failure stays as a
// negative value, which Bind checks.
ConnectionGate::ConnectionGate(GateLimits limits) : m_limits(limits) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stopped = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ConnectionGate::~ConnectionGate() {
    for (auto& waiting : m_waiting)
        if (waiting)
            ::close(waiting->connection->fd);
    for (int fd : {m_listen, m_epoll, m_wake, m_stopped})
        if (fd >= 0)
            ::close(fd);
}

int ConnectionGate::Bind(const std::string& address, int port) {
    if (m_epoll < 0 || m_wake < 0 || m_stopped < 0)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    // Tries the resolved addresses in order and keeps the first that can be bound and listened on;
    // a name with both an IPv6 and an IPv4 address gets one listening socket, not two.
    for (addrinfo* a = found; a != nullptr && m_listen < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // A quick restart may take the port again; another socket may not share it (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0)
            m_listen = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_listen < 0)
        return -1;
    // Asks the socket for its port rather than returning the argument: with port 0 the system
    // picks a free one, and the caller learns it only here.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    int boundPort = -1;
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        AddressText(bound, &boundPort);
    return boundPort;
}

void ConnectionGate::Stop() {
    // The flag is set before the wake-ups, so a thread that wakes finds it already true. The stop
    // event frees workers inside a stream, Wake frees the gate from epoll_wait, and the condition
    // frees idle workers.
    m_stopping = true;
    const std::uint64_t one = 1;
    if (m_stopped >= 0)
        (void)::write(m_stopped, &one, sizeof one);
    Wake();
    // The flag was set without the lock. Taking it here means that a worker which had just found
    // the flag false is by now really waiting, and so cannot miss the notification.
    std::lock_guard<std::mutex> lock(m_lock);
    m_ready.notify_all();
}

// The event counts, so several wake-ups before the gate looks merge into one; that loses nothing
// because TakeReturned empties the whole list.
void ConnectionGate::Wake() {
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        (void)::write(m_wake, &one, sizeof one);
}

void ConnectionGate::Serve(const Answer& answer) {
    // Nothing here resets m_stopping, so a gate serves once, and a Stop that comes before Serve
    // makes it return at once.
    if (m_listen < 0 || m_stopping)
        return;
    std::vector<std::thread> workers;
    // A limit of 0 still starts one worker. The workers hold answer by reference, which is valid
    // because they are joined before this method returns.
    for (unsigned i = 0; i < std::max(1u, m_limits.workers); ++i)
        workers.emplace_back([this, &answer] { WorkerLoop(answer); });
    GateLoop();
    {
        // GateLoop can also end because epoll refused a descriptor, without any Stop. Setting the
        // flag here lets the workers leave in that case too; otherwise join would wait forever.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_ready.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    // With the workers gone, connections may remain that were queued but never taken, or handed
    // back but never collected. Neither GateLoop nor a worker closes these.
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& connection : m_readyQueue)
        ::close(connection->fd);
    for (auto& connection : m_returned)
        ::close(connection->fd);
    m_readyQueue.clear();
    m_returned.clear();
}

void ConnectionGate::WorkerLoop(const Answer& answer) {
    while (true) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_ready.wait(lock, [&] { return m_stopping || !m_readyQueue.empty(); });
            // Stopping comes before queued work: connections still in the queue are left for Serve
            // to close.
            if (m_stopping)
                return;
            connection = std::move(m_readyQueue.front());
            m_readyQueue.pop_front();
        }
        ++connection->served;
        // The answer function is told beforehand that this is the last request. With a limit of 3,
        // the third call gets true and the socket is closed whatever it returns.
        const bool closeAfter = connection->served >= m_limits.requestsPerConnection;
        bool again = false;
        {
            // The inner scope ends the stream, which refers to *connection, before the connection
            // is moved away or closed. The lock is not held while answering, so other workers go
            // on.
            GateStream stream(*connection, m_stopped, m_limits.ioTimeout);
            again = answer(stream, closeAfter) && !closeAfter;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (!again || m_stopping) {
            ::close(connection->fd);
            --m_open;
            continue;
        }
        // Back to the gate, which waits for the next request without a worker.
        m_returned.push_back(std::move(connection));
        Wake();
    }
}

void ConnectionGate::GateLoop() {
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.fd = m_listen;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = m_wake;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &listen) != 0 ||
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake) != 0)
        return;
    bool listening = true;
    epoll_event events[64];
    while (!m_stopping) {
        Clock::time_point now = Clock::now();
        // Sleep until the nearest deadline, at most a second.
        Clock::time_point next = now + std::chrono::seconds(1);
        // Finds the earliest deadline by going through all slots, empty ones included.
        for (const auto& waiting : m_waiting)
            if (waiting && waiting->deadline < next)
                next = waiting->deadline;
        if (!listening && m_acceptPausedUntil < next)
            next = m_acceptPausedUntil;
        // The cast drops fractions of a millisecond, so 0.4 ms left would become 0 and the loop
        // would spin until the deadline; adding 1 sleeps just past it. The lower bound of 0
        // matters for a deadline already past, as epoll_wait takes -1 as waiting without end.
        const int timeout = (int)std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
        const int n = ::epoll_wait(m_epoll, events, 64, timeout);
        for (int i = 0; i < n && !m_stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_listen) {
                AcceptAll();
                // The listening socket stays readable while connections queue up, so leaving it in
                // epoll during the pause would wake the loop again and again.
                if (m_acceptPausedUntil > Clock::now()) {
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listen, nullptr);
                    listening = false;
                }
            } else if (fd == m_wake) {
                // The count is cleared before the list is taken. A connection handed back after
                // that raises the event again and is collected in the next round.
                std::uint64_t count = 0;
                (void)::read(m_wake, &count, sizeof count);
                TakeReturned();
            } else {
                // An event may be stale, as an earlier one in the same batch can have closed this
                // descriptor or let it be reused. ReadFrom copes: it skips an empty slot, and a
                // read without data changes nothing.
                ReadFrom(fd);
            }
        }
        now = Clock::now();
        // If epoll does not take the socket back, listening stays false and the next round tries
        // again.
        if (!listening && m_acceptPausedUntil <= now &&
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &listen) == 0)
            listening = true;
        // Deadlines are checked after the events, so bytes that have just been read can still
        // complete a request. Close empties a slot but never shrinks the vector, so the index
        // stays valid.
        for (std::size_t fd = 0; fd < m_waiting.size(); ++fd) {
            Waiting* waiting = m_waiting[fd].get();
            if (waiting == nullptr || waiting->deadline > now)
                continue;
            // Part of a request and no more in time: said; a kept-alive connection left idle just ends.
            if (!waiting->connection->pending.empty())
                SendFinalAnswer((int)fd, 408, "Request Timeout", "the request did not arrive in time");
            Close((int)fd);
        }
    }
    for (std::size_t fd = 0; fd < m_waiting.size(); ++fd)
        if (m_waiting[fd])
            Close((int)fd);
}

void ConnectionGate::AcceptAll() {
    // Accepts until the queue is empty, so one event can bring in many connections.
    while (!m_stopping) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd =
            ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of sockets: the oldest waiting connection makes room; with none, accepting waits
                // a moment for the workers to end some.
                if (std::none_of(m_waiting.begin(), m_waiting.end(),
                                 [](const auto& w) { return w != nullptr; })) {
                    m_acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
                    return;
                }
                // Closing a connection frees its descriptor, so the accept is tried again at once.
                CloseOldestWaiting(nullptr);
                continue;
            }
            return; // EAGAIN: none left
        }
        // Answers go out as soon as they are written, not after the client's delayed acknowledgement.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // A descriptor this high does not fit an fd_set, and GateStream::socket hands the
        // descriptor to the HTTP library. The bound also limits the size of m_waiting, which is
        // indexed by descriptor.
        if (fd >= FD_SETSIZE) {
            SendFinalAnswer(fd, 503, "Service Unavailable", "too many connections");
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->client = AddressText(peer, nullptr);
        // With a limit of 100 and 100 open, closing the oldest waiting one leaves 99 and the new
        // one fits. If none is waiting, the count stays at 100 and the next test refuses the
        // newcomer.
        if (m_open >= m_limits.maxConnections)
            CloseOldestWaiting(nullptr);
        if (m_open >= m_limits.maxConnections) { // every connection is being answered
            SendFinalAnswer(fd, 503, "Service Unavailable", "too many connections");
            ::close(fd);
            continue;
        }
        // A client at its limit loses its own oldest waiting connection, not somebody else's. The
        // pointer is to the new connection's text, which stays valid while the old one is
        // destroyed.
        if (m_waitingByClient[connection->client] >= m_limits.maxWaitingPerClient)
            CloseOldestWaiting(&connection->client);
        ++m_open;
        Wait(std::move(connection), false);
    }
}

void ConnectionGate::Wait(std::unique_ptr<Connection> connection, bool keptAlive) {
    const int fd = connection->fd;
    if ((std::size_t)fd >= m_waiting.size())
        m_waiting.resize((std::size_t)fd + 1);
    auto waiting = std::make_unique<Waiting>();
    // Leftover bytes mean that the next request has begun, so the connection gets the head
    // deadline rather than the idle one.
    waiting->idle = keptAlive && connection->pending.empty();
    waiting->deadline = Clock::now() + (waiting->idle ? m_limits.keepAliveIdle : m_limits.headDeadline);
    waiting->sequence = ++m_sequence;
    // Taken before the connection is moved, as is the client count below; afterwards the pointer
    // is null.
    const bool complete = HeadComplete(connection->pending);
    ++m_waitingByClient[connection->client];
    waiting->connection = std::move(connection);
    m_waiting[(std::size_t)fd] = std::move(waiting);
    // epoll reports only what is still in the socket. A head already sitting in pending might
    // never raise an event, so it is dispatched without registering.
    if (complete) { // the client sent its next request with the last one
        Dispatch(fd);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        Close(fd);
}

void ConnectionGate::ReadFrom(int fd) {
    // The descriptor may have been closed or dispatched since the event was raised.
    if ((std::size_t)fd >= m_waiting.size() || !m_waiting[(std::size_t)fd])
        return;
    Waiting& waiting = *m_waiting[(std::size_t)fd];
    std::string& pending = waiting.connection->pending;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (waiting.idle) { // a next request begins: it has the whole time for its head
                waiting.idle = false;
                waiting.deadline = Clock::now() + m_limits.headDeadline;
            }
            pending.append(buffer, (std::size_t)n);
            // Stops after the read that passes the limit, so a client that keeps sending can
            // neither fill memory nor hold the gate thread in this loop.
            if (pending.size() > m_limits.maxHeadBytes)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Close(fd); // closed by the client, or failed
        return;
    }
    // A complete head is dispatched even if body bytes read with it exceed the limit. After
    // Dispatch or Close, waiting and pending refer to destroyed or handed-over data and must not
    // be used.
    if (HeadComplete(pending)) {
        Dispatch(fd);
    } else if (pending.size() > m_limits.maxHeadBytes) {
        SendFinalAnswer(fd, 431, "Request Header Fields Too Large", "the request's head is too large");
        Close(fd);
    }
}

void ConnectionGate::Dispatch(int fd) {
    // The descriptor leaves epoll before a worker can see the connection; otherwise body bytes
    // meant for the worker would keep waking the gate. After a direct call from Wait it was never
    // registered, and the failing removal does no harm.
    std::unique_ptr<Waiting> waiting = std::move(m_waiting[(std::size_t)fd]);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    // Removing entries at zero keeps the map from growing with every client that ever connected.
    if (--m_waitingByClient[waiting->connection->client] == 0)
        m_waitingByClient.erase(waiting->connection->client);
    std::lock_guard<std::mutex> lock(m_lock);
    m_readyQueue.push_back(std::move(waiting->connection));
    m_ready.notify_one();
}

// Only for connections in the gate's care; a worker closes its own socket and lowers m_open
// itself. An empty slot is ignored.
void ConnectionGate::Close(int fd) {
    std::unique_ptr<Waiting> waiting = std::move(m_waiting[(std::size_t)fd]);
    if (!waiting)
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    if (--m_waitingByClient[waiting->connection->client] == 0)
        m_waitingByClient.erase(waiting->connection->client);
    ::close(fd);
    --m_open;
}

// A null client means any client; if nothing matches, nothing is closed. A kept-alive connection
// gets a new sequence on its return, so age counts from its latest wait, not from its accept.
void ConnectionGate::CloseOldestWaiting(const std::string* client) {
    int oldest = -1;
    std::uint64_t sequence = 0;
    for (std::size_t fd = 0; fd < m_waiting.size(); ++fd) {
        const Waiting* waiting = m_waiting[fd].get();
        if (waiting == nullptr || (client != nullptr && waiting->connection->client != *client))
            continue;
        if (oldest < 0 || waiting->sequence < sequence) {
            oldest = (int)fd;
            sequence = waiting->sequence;
        }
    }
    if (oldest >= 0)
        Close(oldest);
}

void ConnectionGate::TakeReturned() {
    std::vector<std::unique_ptr<Connection>> returned;
    {
        // Only the swap needs the lock. Wait may call Dispatch, which takes the same mutex, so
        // calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        returned.swap(m_returned);
    }
    for (auto& connection : returned)
        Wait(std::move(connection), true);
}

} // namespace msnav::view
