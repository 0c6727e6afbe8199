// The viewer's connections: accepted and held on one thread until a whole request head has arrived, and
// only then given to a worker. A client that connects and sends nothing, or sends a byte a second, holds
// a socket and a deadline here, never a worker, so it cannot keep the page's own requests waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace msnav::view {

struct GateLimits {
    // From the connection (or the end of the last answer on a kept-alive one) to a whole request head.
    std::chrono::milliseconds headDeadline{10000};
    // A kept-alive connection that starts no new request within this is closed.
    std::chrono::milliseconds keepAliveIdle{5000};
    // Reading the rest of a request (a body) and writing each part of an answer.
    std::chrono::milliseconds ioTimeout{5000};
    std::size_t maxHeadBytes = 64 * 1024;
    // Connections waiting for their heads from one client address; beyond it its oldest is closed.
    std::size_t maxWaitingPerClient = 256;
    // Connections held at once (waiting and being answered). The HTTP library answers 500 on a socket
    // numbered at or past FD_SETSIZE (1024), so this stays well below it.
    std::size_t maxConnections = 640;
    std::size_t requestsPerConnection = 100;
    unsigned workers = 8;
};

class ConnectionGate {
public:
    // Answers the request on stream; closeAfter tells it to say that the connection ends. Returns whether
    // the connection may carry another request.
    using Answer = std::function<bool(httplib::Stream& stream, bool closeAfter)>;

    explicit ConnectionGate(GateLimits limits = {});
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Listens on address and port (0: a free one); returns the port, or -1 when it cannot.
    int Bind(const std::string& address, int port);
    // Accepts and answers until Stop; returns at once when not bound or already stopped.
    void Serve(const Answer& answer);
    // Ends Serve promptly from any thread (a signal's), before Serve has begun too. Connections waiting
    // are closed; requests being answered end at their next read or write.
    void Stop();

    struct Connection;

private:
    void GateLoop();
    void WorkerLoop(const Answer& answer);
    void AcceptAll();
    void ReadFrom(int fd);
    void Wait(std::unique_ptr<Connection> connection, bool keptAlive);
    void Close(int fd);
    void CloseOldestWaiting(const std::string* client);
    void Dispatch(int fd);
    void TakeReturned();
    void Wake();

    GateLimits m_limits;
    int m_listen = -1;
    int m_epoll = -1;
    int m_wake = -1;    // an eventfd the gate reads: Stop, and connections handed back by workers
    int m_stopped = -1; // an eventfd written once by Stop and never read: wakes every worker's wait
    std::atomic<bool> m_stopping{false};
    std::chrono::steady_clock::time_point m_acceptPausedUntil{}; // out of sockets: accept waits

    // The gate thread's own: connections waiting for a request head, by socket.
    struct Waiting;
    std::vector<std::unique_ptr<Waiting>> m_waiting; // indexed by socket number
    std::unordered_map<std::string, std::size_t> m_waitingByClient;
    std::uint64_t m_sequence = 0;       // accept order, to find the oldest
    std::atomic<std::size_t> m_open{0}; // connections held, waiting or being answered

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::unique_ptr<Connection>> m_readyQueue; // heads complete, for the workers
    std::vector<std::unique_ptr<Connection>> m_returned;  // kept alive, back from the workers
};

} // namespace msnav::view
