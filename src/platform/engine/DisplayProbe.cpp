#include "platform/engine/DisplayProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

namespace {

// A connected stream socket to `path`, abstract (a leading NUL) or in the file system;
// -1 with errno set when none.
int connectTo(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The waits of one exchange with a server: each at most `silence` long after the server
// last said something (or after the start), all of them by `inAll`. A slow link that
// keeps answering is waited for; a server that says nothing is not.
struct Patience {
    std::chrono::steady_clock::duration silence;
    std::chrono::steady_clock::time_point inAll;
    double silenceSeconds = 0;
    double inAllSeconds = 0;
    std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now();
    bool spoke = false;   // the server has said something

    std::chrono::steady_clock::time_point until() const { return std::min(heard + silence, inAll); }
    void heardNow() {
        heard = std::chrono::steady_clock::now();
        spoke = true;
    }
    // The answer of a server that was late: silent for `silence`, or slow to the end. Only
    // an overall limit longer than the silence can find a server slow: without one, a server
    // that said something and then nothing until the limit is silent however late it spoke.
    ServerAnswer late() const {
        if (spoke && inAllSeconds > silenceSeconds && heard + silence > inAll)
            return silentFor(inAllSeconds, ServerAnswer::Kind::Slow);
        return silentFor(silenceSeconds);
    }
};

// Reads exactly `size` bytes in `patience`; false when the peer closed, failed or was late.
bool readFully(int fd, std::uint8_t* into, std::size_t size, Patience& patience) {
    std::size_t got = 0;
    while (got < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(patience.until() - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
        patience.heardNow();
    }
    return true;
}

// Xauthority's address families.
constexpr unsigned kFamilyInternet = 0, kFamilyInternet6 = 6, kFamilyLocal = 256, kFamilyWild = 65535;

// The Xauthority entry's family and address that Xlib looks up for the server at the
// other end of `fd`: this host by name for a local socket or the loopback address, the
// address itself for any other.
std::pair<unsigned, std::string> authorityAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET) {
            const auto& address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
            if (address.s_addr != htonl(INADDR_LOOPBACK))
                return {kFamilyInternet, std::string(reinterpret_cast<const char*>(&address), sizeof address)};
        } else if (peer.ss_family == AF_INET6) {
            const auto& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
            const char* bytes = reinterpret_cast<const char*>(&address);
            if (IN6_IS_ADDR_V4MAPPED(&address)) {
                in_addr_t v4;
                std::memcpy(&v4, bytes + 12, sizeof v4);
                if (v4 != htonl(INADDR_LOOPBACK)) return {kFamilyInternet, std::string(bytes + 12, sizeof v4)};
            } else if (!IN6_IS_ADDR_LOOPBACK(&address)) {
                return {kFamilyInternet6, std::string(bytes, sizeof address)};
            }
        }
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return {kFamilyLocal, host};
}

// Xauthority's MIT-MAGIC-COOKIE-1 for display `number` at the other end of `fd`, as Xlib
// would send it: the file $XAUTHORITY (else ~/.Xauthority), an entry for the server's
// address (see authorityAddress) or any address.
std::optional<std::pair<std::string, std::string>> cookieFor(const std::string& number, int fd) {
    std::string file;
    if (const char* named = std::getenv("XAUTHORITY"); named && *named) file = named;
    else if (const char* home = std::getenv("HOME"); home && *home) file = std::string(home) + "/.Xauthority";
    if (file.empty()) return std::nullopt;
    std::FILE* in = std::fopen(file.c_str(), "rbe");
    if (!in) return std::nullopt;
    const auto [peerFamily, peer] = authorityAddress(fd);
    const auto field = [in](std::string& into) {
        unsigned char size[2];
        if (std::fread(size, 1, 2, in) != 2) return false;
        into.resize(std::size_t(size[0]) << 8 | size[1]);
        return into.empty() || std::fread(into.data(), 1, into.size(), in) == into.size();
    };
    std::optional<std::pair<std::string, std::string>> found;
    for (int entries = 0; entries < 4096 && !found; ++entries) {
        unsigned char family[2];
        std::string address, display, name, data;
        if (std::fread(family, 1, 2, in) != 2 || !field(address) || !field(display) || !field(name) || !field(data))
            break;
        const unsigned kind = unsigned(family[0]) << 8 | family[1];
        const bool server = (kind == peerFamily && address == peer) || kind == kFamilyWild;
        if (server && (display.empty() || display == number) && name == "MIT-MAGIC-COOKIE-1")
            found.emplace(name, data);
    }
    std::fclose(in);
    return found;
}

void padTo4(std::vector<std::uint8_t>& bytes) {
    while (bytes.size() % 4) bytes.push_back(0);
}

// Reads and drops `size` bytes in `patience`; false when the peer closed, failed or was late.
bool skipFully(int fd, std::size_t size, Patience& patience) {
    std::uint8_t chunk[4096];
    while (size > 0) {
        const std::size_t part = std::min(size, sizeof chunk);
        if (!readFully(fd, chunk, part, patience)) return false;
        size -= part;
    }
    return true;
}

// The longest server reason a line carries.
constexpr std::size_t kReasonLimit = 100;

// An X display name's parts, as Xlib reads it: "[protocol/][host]:number[.screen]"; a
// host in brackets is an IPv6 address. None for a name Xlib would not read, or one of
// DECnet ("host::number") or with an address outside brackets.
struct NameParts {
    std::string protocol;
    std::string host;
    std::string number;
};
std::optional<NameParts> nameParts(const std::string& displayName) {
    const auto colon = displayName.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    NameParts parts;
    parts.number = displayName.substr(colon + 1);
    parts.number = parts.number.substr(0, parts.number.find('.'));
    if (parts.number.empty() || parts.number.size() > 6 ||
        parts.number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    parts.host = displayName.substr(0, colon);
    if (const auto slash = parts.host.find('/'); slash != std::string::npos) {
        parts.protocol = parts.host.substr(0, slash);
        parts.host.erase(0, slash + 1);
    }
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    else if (parts.host.find_first_of(":[]") != std::string::npos)
        return std::nullopt;
    return parts;
}

std::atomic<HostLookup> gHostLookup{nullptr};

// One lookup of a host, shared by its thread and the probe that waits for it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool late = false;   // the probe has stopped waiting: the thread frees what it found
    int error = 0;
    int systemError = 0;
    addrinfo* found = nullptr;
};

// The stream addresses of `host` at `port`, looked up on a thread of its own and waited
// for until `until`; null with `answer` saying why when there are none (or none in time).
addrinfo* lookUp(const std::string& host, const std::string& port, std::chrono::steady_clock::time_point until,
                 double seconds, ServerAnswer& answer) {
    auto lookup = std::make_shared<Lookup>();
    HostLookup function = gHostLookup.load();
    if (!function) function = ::getaddrinfo;
    try {
        std::thread([lookup, host, port, function] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* found = nullptr;
            const int error = function(host.c_str(), port.c_str(), &hints, &found);
            const int systemError = errno;
            std::lock_guard lock(lookup->mutex);
            if (lookup->late) {
                if (error == 0 && found) ::freeaddrinfo(found);
                return;
            }
            lookup->done = true;
            lookup->error = error;
            lookup->systemError = systemError;
            lookup->found = error == 0 ? found : nullptr;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        answer = {ServerAnswer::Kind::Missing, error.what()};
        return nullptr;
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->finished.wait_until(lock, until, [&lookup] { return lookup->done; })) {
        lookup->late = true;
        answer = silentFor(seconds, ServerAnswer::Kind::Unreachable, true);
        return nullptr;
    }
    if (lookup->error != 0) {
        answer = {ServerAnswer::Kind::Missing,
                  lookup->error == EAI_SYSTEM ? std::strerror(lookup->systemError) : ::gai_strerror(lookup->error)};
        return nullptr;
    }
    return lookup->found;
}

// A stream socket connected to `display`'s port by `until`, tried at each of its host's
// addresses in turn, as Xlib does; -1 with `answer` saying why when none.
int connectTo(const TcpDisplay& display, std::chrono::steady_clock::time_point until, double seconds,
              ServerAnswer& answer) {
    const std::string port = std::to_string(6000 + display.number);
    addrinfo* found = lookUp(display.host, port, until, seconds, answer);
    if (!found) return -1;
    answer = {ServerAnswer::Kind::Missing, "the host has no address"};
    int connected = -1;
    for (const addrinfo* at = found; at && connected < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        int error = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        while (error == EINPROGRESS || error == EINTR) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                error = ETIMEDOUT;
                break;
            }
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        }
        if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
            connected = fd;
            break;
        }
        ::close(fd);
        if (error == ETIMEDOUT) {
            answer = silentFor(seconds, ServerAnswer::Kind::Unreachable);
            break;
        }
        answer = {ServerAnswer::Kind::Refused, std::strerror(error)};
    }
    ::freeaddrinfo(found);
    return connected;
}

// The waits of `seconds` of silence, `inAll` in all (not less than `seconds`), from now;
// bad numbers are no wait.
Patience patienceFor(double seconds, double inAll) {
    const auto wait = [](double value) { return std::isfinite(value) && value > 0 ? std::min(value, 3600.0) : 0; };
    Patience patience;
    patience.silenceSeconds = wait(seconds);
    patience.inAllSeconds = std::max(wait(inAll), patience.silenceSeconds);
    patience.silence = std::chrono::milliseconds(static_cast<long>(patience.silenceSeconds * 1000));
    patience.inAll = patience.heard + std::chrono::milliseconds(static_cast<long>(patience.inAllSeconds * 1000));
    return patience;
}

// A connection's first exchange on `fd` (see askServer) with the server of display
// `number`, answered in `patience`; `fd` is closed, or handed over at `keep`.
ServerAnswer exchange(int fd, const std::string& number, Patience& patience, int* keep);

}  // namespace

std::string namedDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

std::optional<std::string> x11SocketPath(const std::string& displayName, const std::string& socketFolder) {
    const auto parts = nameParts(displayName);
    if (!parts) return std::nullopt;
    const bool local = parts->protocol == "unix" || (parts->protocol.empty() && (parts->host.empty() || parts->host == "unix"));
    if (!local) return std::nullopt;   // over the network
    return socketFolder + "/X" + parts->number;
}

std::optional<TcpDisplay> x11TcpDisplay(const std::string& displayName) {
    const auto parts = nameParts(displayName);
    if (!parts || parts->host.empty() || parts->host == "unix") return std::nullopt;
    const std::string& protocol = parts->protocol;
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") return std::nullopt;
    const int number = std::stoi(parts->number);
    if (number > 65535 - 6000) return std::nullopt;
    return TcpDisplay{parts->host, number};
}

ServerAnswer askServer(const std::string& socketPath, double seconds, int* keep, double inAll) {
    if (keep) *keep = -1;
    int fd = connectTo(socketPath, true);
    if (fd < 0) fd = connectTo(socketPath, false);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {ServerAnswer::Kind::Missing, std::strerror(error)};
        return {ServerAnswer::Kind::Refused, std::strerror(error)};
    }
    Patience patience = patienceFor(seconds, inAll);
    return exchange(fd, socketPath.substr(socketPath.rfind('X') + 1), patience, keep);
}

ServerAnswer askServer(const TcpDisplay& display, double seconds, int* keep, double inAll) {
    if (keep) *keep = -1;
    Patience patience = patienceFor(seconds, inAll);
    ServerAnswer answer;
    const int fd = connectTo(display, patience.until(), patience.silenceSeconds, answer);
    if (fd < 0) return answer;
    return exchange(fd, std::to_string(display.number), patience, keep);
}

std::optional<ServerAnswer> askDisplay(const std::string& displayName, double seconds, int* keep, double inAll) {
    if (keep) *keep = -1;
    if (const auto socket = x11SocketPath(displayName)) return askServer(*socket, seconds, keep, inAll);
    if (const auto tcp = x11TcpDisplay(displayName)) return askServer(*tcp, seconds, keep, inAll);
    return std::nullopt;
}

namespace {

ServerAnswer exchange(int fd, const std::string& number, Patience& patience, int* keep) {
    // The connection's first request: byte order, protocol 11.0, and the authorization
    // Xlib would send.
    std::vector<std::uint8_t> setup = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (const auto cookie = cookieFor(number, fd)) {
        const auto& [name, data] = *cookie;
        setup[6] = static_cast<std::uint8_t>(name.size());
        setup[7] = static_cast<std::uint8_t>(name.size() >> 8);
        setup[8] = static_cast<std::uint8_t>(data.size());
        setup[9] = static_cast<std::uint8_t>(data.size() >> 8);
        setup.insert(setup.end(), name.begin(), name.end());
        padTo4(setup);
        setup.insert(setup.end(), data.begin(), data.end());
        padTo4(setup);
    }
    ServerAnswer answer{ServerAnswer::Kind::Dropped, "the server closed the connection"};
    // Whether the server still holds the connection after a read that came up short.
    const auto silent = [fd] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    };
    std::uint8_t head[8] = {};
    // The answer's rest: words of four bytes, as many as its head says.
    const auto restSize = [&head] { return std::size_t(head[6] | (head[7] << 8)) * 4; };
    if (::send(fd, setup.data(), setup.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(setup.size())) {
        answer.reason = std::strerror(errno);
    } else if (!readFully(fd, head, sizeof head, patience)) {
        if (silent()) answer = patience.late();
    } else if (head[0] == 1) {
        // The server describes itself (screens, formats): what the window's own
        // connection waits for before its open returns.
        if (skipFully(fd, restSize(), patience)) answer = {ServerAnswer::Kind::Accepted, {}};
        else if (silent()) answer = patience.late();
    } else {
        // Failed (0): the reason's length in byte 1; Authenticate (2): none given there.
        std::vector<std::uint8_t> rest(std::min<std::size_t>(restSize(), 4096));
        std::string reason;
        if (readFully(fd, rest.data(), rest.size(), patience)) {
            const std::size_t length = head[0] == 0 ? std::min<std::size_t>(head[1], rest.size()) : rest.size();
            reason = printableLine(std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length)),
                                   kReasonLimit);
        }
        answer = {ServerAnswer::Kind::Denied, reason.empty() ? "the server turned the connection away" : reason};
    }
    if (keep && answer.kind == ServerAnswer::Kind::Accepted)
        *keep = fd;
    else
        ::close(fd);
    return answer;
}

}  // namespace

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

void setHostLookup(HostLookup lookup) { gHostLookup.store(lookup); }

ServerAnswer silentFor(double seconds, ServerAnswer::Kind kind, bool lookup) {
    if (kind == ServerAnswer::Kind::Slow) return {kind, "it had not let the app in after " + secondsText(seconds) + " s"};
    if (kind == ServerAnswer::Kind::Unreachable)
        return {kind, (lookup ? "its host's name was not looked up in " : "it did not take the connection in ") +
                          secondsText(seconds) + " s"};
    return {ServerAnswer::Kind::Silent, "it took the connection and said nothing for " + secondsText(seconds) + " s"};
}

bool worthAnotherTry(const ServerAnswer& answer) {
    return answer.kind == ServerAnswer::Kind::Dropped || answer.kind == ServerAnswer::Kind::Accepted;
}

double displayWait() {
    constexpr double kDefault = 20;
    const char* value = std::getenv("KORVENA_DISPLAY_WAIT");
    if (!value || !*value) return kDefault;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    return *end == '\0' && seconds > 0 && seconds <= 600 ? seconds : kDefault;
}

double displayWaitInAll() { return 6 * displayWait(); }

std::string printableLine(const std::string& text, std::size_t limit) {
    std::string line;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            // An escape sequence, left out whole: ESC [ parameters and a final byte; a
            // string (ESC ] title, ESC P ...) up to BEL or ESC \; else ESC and one more.
            const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
            if (kind == '[') {
                for (i += 2; i < text.size(); ++i) {
                    const auto p = static_cast<unsigned char>(text[i]);
                    if (p >= 0x40 && p <= 0x7e) break;
                }
            } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
                for (i += 2; i < text.size(); ++i) {
                    if (text[i] == '\a') break;
                    if (text[i] == 0x1b && i + 1 < text.size() && text[i + 1] == '\\') {
                        ++i;
                        break;
                    }
                }
            } else {
                ++i;
            }
            gap = true;
            continue;
        }
        if (c <= 0x20 || c >= 0x7f) {
            gap = true;
            continue;
        }
        if (gap && !line.empty()) line += ' ';
        gap = false;
        line += static_cast<char>(c);
        if (line.size() > limit) {
            line.resize(limit - std::min<std::size_t>(limit, 3));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            return line + "...";
        }
    }
    return line;
}

QuietBrokenPipe::QuietBrokenPipe() {
    sigset_t pending;
    sigemptyset(&pending);
    pendingBefore_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous_);
}

QuietBrokenPipe::~QuietBrokenPipe() {
    sigset_t pending;
    sigemptyset(&pending);
    if (!pendingBefore_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        const timespec now{};
        while (::sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::string describeFailure(const std::string& displayName, const std::optional<ServerAnswer>& answer) {
    if (displayName.empty()) return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    const std::string display = "the display " + displayName;
    if (!answer) return display + " could not be opened";
    switch (answer->kind) {
    case ServerAnswer::Kind::Missing:
        return display + " is not there (no X server listens at it)";
    case ServerAnswer::Kind::Refused:
        return display + " refused the connection (" + answer->reason + ")";
    case ServerAnswer::Kind::Denied:
        return display + " turned the app away (" + answer->reason + ")";
    case ServerAnswer::Kind::Silent:
    case ServerAnswer::Kind::Unreachable:
        return display + " did not answer (" + answer->reason + ")";
    case ServerAnswer::Kind::Slow:
        return display + " answered too slowly (" + answer->reason + ")";
    case ServerAnswer::Kind::Accepted:
    case ServerAnswer::Kind::Dropped:
        break;
    }
    return display + " dropped the connection while the app was starting, again and again";
}

}  // namespace engine
