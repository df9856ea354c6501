#include "sandbox/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sandbox {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a refused client's remaining input is read and dropped after its error
// reply, so the reply is not lost to a reset.
constexpr auto kDrainTime = std::chrono::seconds(2);
// A worker gives up on a client that does not take its reply for this long.
constexpr int kSendTimeoutSeconds = 5;
constexpr std::size_t kReadPiece = 64 * 1024;
// After a request this large, the worker hands the freed memory back to the system.
constexpr std::size_t kTrimAfterBytes = 1 << 20;
// Descriptors kept free of connections for everything else the process opens.
constexpr std::size_t kSpareDescriptors = 64;

// The options' bound, kept under the process's descriptor limit.
std::size_t connectionBound(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::max<std::size_t>(wanted, 1);
    const std::size_t usable =
        limit.rlim_cur > kSpareDescriptors * 2 ? limit.rlim_cur - kSpareDescriptors : limit.rlim_cur / 2;
    return std::max<std::size_t>(std::min(wanted, usable), 1);
}

SteadyClock::duration span(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

struct Connection {
    int fd = -1;
    std::string peer;
    std::string buffer;
    bool started = false;   // a byte has arrived
    bool draining = false;  // refused: input is dropped until the client is done
    SteadyClock::time_point deadline;
    FramingProgress framing;  // how far the request's body was checked
};

struct Job {
    int fd = -1;
    std::string request;
    std::string peer;
};

const char* reasonOf(int status) {
    return status == 400 ? "Bad Request" : status == 413 ? "Payload Too Large" : "Service Unavailable";
}

}  // namespace

struct ConnectionGate::Impl {
    Options options;
    Handler handler;
    Log log;

    int listener = -1;
    int wake = -1;
    int epoll = -1;
    int boundPort = -1;
    std::thread gate;
    std::vector<std::thread> workers;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::size_t bound = 1;

    // Gate thread only.
    std::map<int, Connection> connections;
    bool accepting = true;  // the listener is watched
    // Set (and the gate woken) by a worker that ended a connection, until the gate has
    // looked for room again: one wake-up for many answers.
    std::atomic<bool> roomMade{false};

    // Shared with the workers.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    std::set<int> busy;  // sockets handed to workers, not yet closed
    bool workersStop = false;

    void closeConnection(int fd) {
        auto it = connections.find(fd);
        if (it == connections.end()) return;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        connections.erase(it);
    }

    std::size_t busyCount() {
        std::lock_guard lock(mutex);
        return busy.size();
    }

    // Watches the listener again, or stops watching it: connections past the bound
    // wait in the listen queue meanwhile.
    void watchListener(bool on) {
        if (accepting == on) return;
        epoll_event event{};
        event.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        event.data.fd = listener;
        ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &event);
        accepting = on;
    }

    bool full() { return connections.size() + busyCount() >= bound; }

    void acceptAll() {
        for (;;) {
            if (full()) {
                watchListener(false);
                return;
            }
            sockaddr_in address{};
            socklen_t length = sizeof address;
            const int fd =
                ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                // Out of descriptors: the rest wait in the listen queue until one is closed.
                if (errno == EMFILE || errno == ENFILE) watchListener(false);
                return;  // else EAGAIN: the queue is empty
            }
            char text[INET_ADDRSTRLEN] = "?";
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            const std::string peer = text;
            Connection connection;
            connection.fd = fd;
            connection.peer = peer;
            connection.deadline = SteadyClock::now() + span(options.idleSeconds);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
                ::close(fd);
                continue;
            }
            connections.emplace(fd, std::move(connection));
            // A request that is already here leaves for a worker at once.
            readFrom(fd);
        }
    }

    // Answers the request itself, then drops what else the client sends.
    void refuse(Connection& connection, int status, const Framing& framing) {
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (log)
            log((framing.method.empty() ? std::string("-") : framing.method) + " " +
                (framing.path.empty() ? std::string("-") : framing.path.substr(0, 160)) + " " +
                std::to_string(status));
        ::send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(connection.fd, SHUT_WR);
        const bool large = connection.buffer.capacity() >= kTrimAfterBytes;
        std::string().swap(connection.buffer);
        connection.framing = FramingProgress{};
        // A large body read in part goes back to the system, as after a large request.
        if (large) ::malloc_trim(0);
        connection.draining = true;
        connection.deadline = SteadyClock::now() + kDrainTime;
    }

    void handOver(Connection& connection, std::size_t length) {
        const int fd = connection.fd;
        // The request's bytes move on (a large body is not copied).
        Job job{fd, std::move(connection.buffer), connection.peer};
        job.request.resize(length);
        // Leaves the gate without being closed.
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        connections.erase(fd);

        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        timeval timeout{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        {
            std::lock_guard lock(mutex);
            busy.insert(fd);
            jobs.push_back(std::move(job));
        }
        ready.notify_one();
    }

    void readFrom(int fd) {
        auto it = connections.find(fd);
        if (it == connections.end()) return;
        Connection& connection = it->second;
        char piece[kReadPiece];
        for (;;) {
            const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) {  // the client is done sending (or gone)
                closeConnection(fd);
                return;
            }
            if (connection.draining) continue;
            if (!connection.started) {
                connection.started = true;
                connection.deadline = SteadyClock::now() + span(options.requestSeconds);
            }
            connection.buffer.append(piece, static_cast<std::size_t>(got));
            const Framing framing = frameRequest(connection.buffer, options.limits, &connection.framing);
            switch (framing.verdict) {
                case Framing::Verdict::NeedMore: break;
                case Framing::Verdict::Complete: handOver(connection, framing.length); return;
                case Framing::Verdict::Malformed: refuse(connection, 400, framing); break;
                case Framing::Verdict::TooLarge: refuse(connection, 413, framing); break;
            }
        }
    }

    // Closes what is past its time; the wait until the next deadline, in ms.
    int expire() {
        const auto now = SteadyClock::now();
        std::vector<int> late;
        auto next = SteadyClock::time_point::max();
        for (const auto& [fd, connection] : connections) {
            if (connection.deadline <= now)
                late.push_back(fd);
            else
                next = std::min(next, connection.deadline);
        }
        for (const int fd : late) closeConnection(fd);
        if (next == SteadyClock::time_point::max()) return -1;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        return static_cast<int>(std::clamp<long long>(ms, 1, 60000));
    }

    void runGate() {
        epoll_event events[64];
        while (!stopping) {
            const int timeout = expire();
            // Room made by a closed, expired or answered connection lets the queue in again.
            roomMade = false;
            if (!accepting && !full()) watchListener(true);
            const int count = ::epoll_wait(epoll, events, 64, timeout);
            if (count < 0 && errno != EINTR) break;
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake) {
                    std::uint64_t value;
                    [[maybe_unused]] auto ignored = ::read(wake, &value, sizeof value);
                } else if (fd == listener) {
                    acceptAll();
                } else {
                    readFrom(fd);
                }
            }
        }
        std::vector<int> open;
        for (const auto& [fd, connection] : connections) open.push_back(fd);
        for (const int fd : open) closeConnection(fd);
        running = false;
    }

    void runWorker() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [this] { return workersStop || !jobs.empty(); });
                if (workersStop) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            handler(job.fd, job.request, job.peer);
            ::shutdown(job.fd, SHUT_WR);
            {
                std::lock_guard lock(mutex);
                busy.erase(job.fd);
            }
            ::close(job.fd);
            // The gate may be waiting for room to take in the listen queue.
            if (!roomMade.exchange(true)) {
                const std::uint64_t one = 1;
                [[maybe_unused]] auto ignored = ::write(wake, &one, sizeof one);
            }
            if (job.request.size() >= kTrimAfterBytes) {
                job = Job{};
                ::malloc_trim(0);
            }
        }
    }
};

ConnectionGate::ConnectionGate(Options options, Handler handler, Log log) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->handler = std::move(handler);
    impl_->log = std::move(log);
}

ConnectionGate::~ConnectionGate() { stop(); }

std::optional<std::string> ConnectionGate::bind(const std::string& host, int port) {
    stop();
    Impl& d = *impl_;
    const std::string where = host + ":" + std::to_string(port);
    d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.listener < 0) return "cannot open a socket for " + where;
    // Address reuse lets a restart bind through TIME_WAIT; port sharing is left off,
    // so a second sandbox on a taken port fails to start.
    int yes = 1;
    ::setsockopt(d.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(d.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d.listener, d.options.listenBacklog) != 0 ||
        ::getsockname(d.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(d.listener);
        d.listener = -1;
        return "cannot bind " + where;
    }
    d.boundPort = ntohs(address.sin_port);
    return std::nullopt;
}

void ConnectionGate::start() {
    Impl& d = *impl_;
    if (d.listener < 0 || d.running) return;
    d.stopping = false;
    d.workersStop = false;
    d.accepting = true;
    d.bound = connectionBound(d.options.maxConnections);
    d.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {d.listener, d.wake}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(d.epoll, EPOLL_CTL_ADD, fd, &event);
    }
    d.running = true;
    for (std::size_t i = 0; i < std::max<std::size_t>(d.options.workers, 1); ++i)
        d.workers.emplace_back([&d] { d.runWorker(); });
    d.gate = std::thread([&d] { d.runGate(); });
}

void ConnectionGate::stop() {
    Impl& d = *impl_;
    d.stopping = true;
    if (d.wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(d.wake, &one, sizeof one);
    }
    if (d.gate.joinable()) d.gate.join();
    {
        // Replies under way end at once: their clients are cut off.
        std::lock_guard lock(d.mutex);
        d.workersStop = true;
        for (const int fd : d.busy) ::shutdown(fd, SHUT_RDWR);
    }
    d.ready.notify_all();
    for (auto& worker : d.workers) worker.join();
    d.workers.clear();
    for (const Job& job : d.jobs) ::close(job.fd);
    d.jobs.clear();
    d.busy.clear();
    for (int* fd : {&d.listener, &d.wake, &d.epoll}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    d.running = false;
}

bool ConnectionGate::isRunning() const { return impl_->running; }

int ConnectionGate::port() const { return impl_->boundPort; }

}  // namespace sandbox
