/*
 * Runs a fake X display on one background thread that answers each connection's setup according to
 * its mode, or, as SlowLink, relays bytes between loopback TCP clients and a real display's Unix
 * socket with a delay each way. A constructor picks a listener (a free display number's abstract
 * socket or loopback port, or a given file-system path) and calls start(), which builds the setup
 * answers and starts the thread. The thread ends when the destructor writes the stop eventfd,
 * which every poll in it watches; `taken` and the `connected` eventfd let the test follow
 * connections.
 */
#include "support/FakeDisplayServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace kvntest {

namespace {

// Binds `fd` to the Unix socket `path` (abstract: a leading NUL, nothing in the file
// system); false when taken.
bool bindUnix(int fd, const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name goes after the leading NUL byte of the zeroed address.
    const std::size_t offset = abstract ? 1 : 0;
    // A name that would not fit sun_path, counting that NUL, fails like a taken one.
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // The length counts only the name's bytes, since for an abstract socket every byte within it
    // is part of the name: "/tmp/.X11-unix/X600" gives 2 + 1 + 19 = 22 on Linux.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool bindLoopback(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The first exchange's answer for `mode`: a refusal with `reason`, a welcome that
// announces 400 bytes of description and carries 8 (HalfAdmit), or a whole welcome of 8
// (AdmitOnce's to its first client).
std::string answerFor(FakeDisplayServer::Mode mode, const std::string& reason) {
    using Mode = FakeDisplayServer::Mode;
    std::string padded = reason;
    while (padded.size() % 4) padded += '\0';
    // The reply's length field in 4-byte words: the padded reason for Deny, 100 (400 bytes) for
    // HalfAdmit of which only 8 follow, and 2 for a whole 8-byte welcome.
    const std::size_t words = mode == Mode::Deny ? padded.size() / 4 : mode == Mode::HalfAdmit ? 100 : 2;
    // Failed (0) carries the reason's length in a byte; a longer one goes as Authenticate
    // (2), all of whose rest is the reason.
    const char status = mode == Mode::Deny ? (reason.size() <= 255 ? 0 : 2) : 1;
    // Status, reason length (0 when it does not fit a byte), protocol version 11.0, then the word
    // count low byte first, whatever byte order the client asked in; e.g. Deny with "no" gives {0,
    // 2, 11, 0, 0, 0, 1, 0} followed by "no" padded to 4 bytes.
    std::string answer = {status, static_cast<char>(reason.size() <= 255 ? reason.size() : 0), 11, 0, 0, 0,
                          static_cast<char>(words & 0xff), static_cast<char>(words >> 8)};
    return answer + (mode == Mode::Deny ? padded : std::string(8, '\0'));
}

}  // namespace

// One client of a slow link: its connection, the server's, and what each has said that
// the other has yet to get (with when it is due).
struct LinkedPair {
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    int client = -1;
    int server = -1;
    std::deque<Chunk> toServer, toClient;
    // Closing here is how a pair dropped from relay's list ends both of its connections.
    ~LinkedPair() {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

struct FakeDisplayServer::Impl {
    Mode mode;
    std::string serverSocket;                  // SlowLink's real server
    std::chrono::milliseconds delay{0};        // SlowLink's, each way
    // Holds the constructor's reason until start() replaces it with the bytes sent.
    std::string answer;
    std::string laterAnswer;   // AdmitOnce's, to every client after the first
    int listener = -1;
    // Written only by the destructor and never read, so once written it stays readable and wakes
    // every poll that watches it.
    int stop = ::eventfd(0, EFD_CLOEXEC);
    // Counts taken connections; non-blocking so a test draining it never blocks.
    int connected = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::string name;
    // Atomic because the test thread reads it while the server thread adds to it.
    std::atomic<int> taken{0};
    std::thread thread;

    // SlowLink: takes clients, connects each to the real server, and hands each side's
    // bytes on once they are due.
    void relay() {
        using Clock = LinkedPair::Clock;
        std::vector<std::unique_ptr<LinkedPair>> pairs;
        for (;;) {
            // Rebuilt each turn: listener and stop first, then pair i's client at 2 + 2i and its
            // server at 3 + 2i.
            std::vector<pollfd> waits = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
            auto next = Clock::time_point::max();
            for (const auto& pair : pairs) {
                waits.push_back({pair->client, POLLIN, 0});
                waits.push_back({pair->server, POLLIN, 0});
                for (const auto* queue : {&pair->toServer, &pair->toClient})
                    if (!queue->empty()) next = std::min(next, queue->front().due);
            }
            int timeout = -1;
            // Poll sleeps until the earliest due chunk, rounded up so it never wakes a millisecond
            // early with nothing due; with nothing queued it waits on the sockets alone.
            if (next != Clock::time_point::max())
                timeout = static_cast<int>(std::max<long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
            if (::poll(waits.data(), waits.size(), timeout) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Any event on stop ends the loop; the pairs are then destroyed, closing every
            // connection.
            if (waits[1].revents) break;
            std::unique_ptr<LinkedPair> joining;   // (polled from the next turn on)
            if (waits[0].revents & POLLIN) {
                auto pair = std::make_unique<LinkedPair>();
                pair->client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                pair->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // Counted even when the link to the real server then fails, in which case the pair
                // is dropped and both sockets closed.
                if (pair->client >= 0) ++taken;
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // strncpy leaves the last byte NUL, so a longer path is cut short.
                std::strncpy(address.sun_path, serverSocket.c_str(), sizeof address.sun_path - 1);
                if (pair->client >= 0 && pair->server >= 0 &&
                    ::connect(pair->server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    joining = std::move(pair);
            }
            const auto now = Clock::now();
            std::vector<std::unique_ptr<LinkedPair>> open;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                auto& pair = *pairs[i];
                bool closed = false;
                const auto take = [&](int from, std::deque<LinkedPair::Chunk>& into, short events) {
                    // A hangup or error is read too, so recv returns 0 or fails and the pair is
                    // marked closed.
                    if (!(events & (POLLIN | POLLHUP | POLLERR))) return;
                    char buffer[65536];
                    const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
                    // E.g. with a 200 ms delay, bytes read now fall due 200 ms later.
                    if (n > 0) into.push_back({now + delay, std::string(buffer, static_cast<std::size_t>(n))});
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
                };
                take(pair.client, pair.toServer, waits[2 + 2 * i].revents);
                take(pair.server, pair.toClient, waits[3 + 2 * i].revents);
                const auto hand = [&](int to, std::deque<LinkedPair::Chunk>& queue) {
                    // Due chunks go out in the order read; a short or failed send ends the pair,
                    // and bytes still queued are lost with it.
                    while (!queue.empty() && queue.front().due <= now) {
                        const auto& bytes = queue.front().bytes;
                        if (::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
                            closed = true;
                        queue.pop_front();
                    }
                };
                hand(pair.server, pair.toServer);
                hand(pair.client, pair.toClient);
                // Closed pairs are left out of `open` and destroyed when `pairs` is replaced.
                if (!closed) open.push_back(std::move(pairs[i]));
            }
            // Added only after the loop, so pair indexes still match this turn's waits.
            if (joining) open.push_back(std::move(joining));
            pairs = std::move(open);
        }
    }

    void serve() {
        // SlowLink runs its own loop instead.
        if (mode == Mode::SlowLink) return relay();
        std::vector<int> held;
        for (;;) {
            pollfd waits[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waits[1].revents) break;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++taken;
            // Every taken connection adds 1 to the eventfd's count, whatever the mode.
            const std::uint64_t one = 1;
            (void)!::write(connected, &one, sizeof one);
            if (mode == Mode::Drop) {
                ::close(client);
                continue;
            }
            // `taken` already counts this client, so only the first gets `answer` and, when a
            // laterAnswer exists, every later one gets the refusal; with an empty answer (Silent)
            // nothing is read, and readRequest blocks this thread, so the next connection waits
            // until this client has asked or gone.
            const std::string& said = taken > 1 && !laterAnswer.empty() ? laterAnswer : answer;
            // As a server, it answers once the client has asked (the X library reads an
            // answer that comes before its request has gone as part of nothing).
            if (!said.empty() && readRequest(client)) ::send(client, said.data(), said.size(), MSG_NOSIGNAL);
            // Kept open until the thread ends, so the client never sees end of file.
            held.push_back(client);
        }
        // Only here, as the thread ends, are the held clients closed.
        for (const int fd : held) ::close(fd);
    }

    // Reads a client's first request: its head of 12 bytes, then the authorization's name
    // and data it announces. False when the client closes first, or the server ends.
    bool readRequest(int client) const {
        std::string request;
        // The setup request's fixed head; the lengths in it then grow `size`.
        std::size_t size = 12;
        while (request.size() < size) {
            pollfd waits[2] = {{client, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (waits[1].revents) return false;
            char buffer[512];
            // Reads no more than is left, so bytes past the request stay unread.
            const ssize_t n = ::recv(client, buffer, std::min(sizeof buffer, size - request.size()), 0);
            if (n <= 0) return false;
            request.append(buffer, static_cast<std::size_t>(n));
            // Reached exactly once, as reads stop at 12 bytes before the size grows.
            if (request.size() == 12) {
                // In the byte order its first byte names ('l' or 'B').
                const auto field = [&request](std::size_t at) {
                    const unsigned first = static_cast<unsigned char>(request[at]);
                    const unsigned second = static_cast<unsigned char>(request[at + 1]);
                    const std::size_t length = request[0] == 'B' ? first << 8 | second : second << 8 | first;
                    // Each length padded up to a multiple of 4: a name of 18 bytes counts 20.
                    return (length + 3) / 4 * 4;
                };
                // Name length at offset 6, data length at 8: a name of 18 and data of 16 bytes
                // make size 12 + 20 + 16 = 48.
                size += field(6) + field(8);
            }
        }
        return true;
    }

    // Listens at a display number no server of the machine uses: its abstract socket, or
    // its port on loopback.
    void listenAsDisplay(bool tcp) {
        // Stops at the first number bound; if none from 600 to 999 works, listener stays -1 and
        // start() reports it.
        for (int number = 600; number < 1000 && listener < 0; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            // A file-system socket there means a server uses that number; a used number's abstract
            // name fails to bind instead and is skipped below.
            if (!tcp && std::filesystem::exists(path)) continue;
            const int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // TCP displays use port 6000 + N.
            if (fd >= 0 && (tcp ? bindLoopback(fd, 6000 + number) : bindUnix(fd, path, true))) {
                listener = fd;
                name = (tcp ? "127.0.0.1:" : ":") + std::to_string(number);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void start() {
        // Without a listener the thread never starts, so listening() is false.
        if (stop < 0 || listener < 0 || ::listen(listener, 64) != 0) {
            ADD_FAILURE() << "the fake display server could not listen: " << std::strerror(errno);
            if (listener >= 0) ::close(std::exchange(listener, -1));
            return;
        }
        if (mode == Mode::AdmitOnce) {
            // Built from `answer` while it still holds the reason, before it is replaced.
            laterAnswer = answerFor(Mode::Deny, answer);
            answer = answerFor(Mode::AdmitOnce, {});
        } else if (mode == Mode::Deny || mode == Mode::HalfAdmit) {
            answer = answerFor(mode, answer);
        } else {
            // Silent, Drop and SlowLink send nothing of their own.
            answer.clear();
        }
        // The thread uses this Impl, which outlives it since the destructor joins it.
        thread = std::thread([this] { serve(); });
    }
};

FakeDisplayServer::FakeDisplayServer(Mode mode, Transport transport, std::string reason)
    : impl_(std::make_unique<Impl>()) {
    impl_->mode = mode;
    // Kept in `answer` until start() turns it into the reply.
    impl_->answer = std::move(reason);
    impl_->listenAsDisplay(transport == Transport::Tcp);
    impl_->start();
}

FakeDisplayServer::FakeDisplayServer(const std::string& serverSocket, double delaySeconds)
    : impl_(std::make_unique<Impl>()) {
    impl_->mode = Mode::SlowLink;
    impl_->serverSocket = serverSocket;
    // Truncated to whole milliseconds: 0.0255 gives 25 ms.
    impl_->delay = std::chrono::milliseconds(static_cast<long>(delaySeconds * 1000));
    // A slow link always listens on loopback TCP.
    impl_->listenAsDisplay(true);
    impl_->start();
}

FakeDisplayServer::FakeDisplayServer(Mode mode, const std::string& socketPath, std::string reason)
    : impl_(std::make_unique<Impl>()) {
    impl_->mode = mode;
    impl_->answer = std::move(reason);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An existing file at the path makes bind fail, which start() then reports.
    if (fd >= 0 && bindUnix(fd, socketPath, false)) impl_->listener = fd;
    else if (fd >= 0) ::close(fd);
    // Named by the path itself, even when binding failed.
    impl_->name = socketPath;
    impl_->start();
}

FakeDisplayServer::~FakeDisplayServer() {
    const std::uint64_t one = 1;
    // One write wakes relay, serve and readRequest alike.
    if (impl_->stop >= 0) (void)!::write(impl_->stop, &one, sizeof one);
    // Joined before the descriptors the thread polls are closed.
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->listener >= 0) ::close(impl_->listener);
    if (impl_->stop >= 0) ::close(impl_->stop);
    if (impl_->connected >= 0) ::close(impl_->connected);
}

// The thread is started only when start() could listen.
bool FakeDisplayServer::listening() const { return impl_->thread.joinable(); }

std::string FakeDisplayServer::displayName() const { return impl_->name; }

int FakeDisplayServer::connections() const { return impl_->taken.load(); }

// A read returns the connections taken since the last read and resets the count.
int FakeDisplayServer::connectionEvent() const { return impl_->connected; }

}  // namespace kvntest
