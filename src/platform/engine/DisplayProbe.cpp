#include "platform/engine/DisplayProbe.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Reads exactly `size` bytes by `until`; false when the peer closed, failed or was late.
bool readFully(int fd, std::uint8_t* into, std::size_t size, std::chrono::steady_clock::time_point until) {
    std::size_t got = 0;
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Xauthority's MIT-MAGIC-COOKIE-1 for local display `number`, as Xlib would send it:
// the file $XAUTHORITY (else ~/.Xauthority), an entry for this host or any host.
std::optional<std::pair<std::string, std::string>> cookieFor(const std::string& number) {
    std::string file;
    if (const char* named = std::getenv("XAUTHORITY"); named && *named) file = named;
    else if (const char* home = std::getenv("HOME"); home && *home) file = std::string(home) + "/.Xauthority";
    if (file.empty()) return std::nullopt;
    std::FILE* in = std::fopen(file.c_str(), "rbe");
    if (!in) return std::nullopt;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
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
        const bool local = (kind == 256 && address == host) || kind == 65535;
        if (local && (display.empty() || display == number) && name == "MIT-MAGIC-COOKIE-1")
            found.emplace(name, data);
    }
    std::fclose(in);
    return found;
}

void padTo4(std::vector<std::uint8_t>& bytes) {
    while (bytes.size() % 4) bytes.push_back(0);
}

// Reads and drops `size` bytes by `until`; false when the peer closed, failed or was late.
bool skipFully(int fd, std::size_t size, std::chrono::steady_clock::time_point until) {
    std::uint8_t chunk[4096];
    while (size > 0) {
        const std::size_t part = std::min(size, sizeof chunk);
        if (!readFully(fd, chunk, part, until)) return false;
        size -= part;
    }
    return true;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The longest server reason a line carries.
constexpr std::size_t kReasonLimit = 100;

}  // namespace

std::string namedDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

std::optional<std::string> x11SocketPath(const std::string& displayName, const std::string& socketFolder) {
    const auto colon = displayName.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string host = displayName.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;   // over the network
    std::string number = displayName.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return socketFolder + "/X" + number;
}

ServerAnswer askServer(const std::string& socketPath, double seconds, int* keep) {
    if (keep) *keep = -1;
    int fd = connectTo(socketPath, true);
    if (fd < 0) fd = connectTo(socketPath, false);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {ServerAnswer::Kind::Missing, std::strerror(error)};
        return {ServerAnswer::Kind::Refused, std::strerror(error)};
    }
    // The connection's first request: byte order, protocol 11.0, and the authorization
    // Xlib would send.
    std::vector<std::uint8_t> setup = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string number = socketPath.substr(socketPath.rfind('X') + 1);
    if (const auto cookie = cookieFor(number)) {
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
    const double wait = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(wait * 1000));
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
    } else if (!readFully(fd, head, sizeof head, until)) {
        if (silent()) answer = silentFor(wait);
    } else if (head[0] == 1) {
        // The server describes itself (screens, formats): what the window's own
        // connection waits for before its open returns.
        if (skipFully(fd, restSize(), until)) answer = {ServerAnswer::Kind::Accepted, {}};
        else if (silent()) answer = silentFor(wait);
    } else {
        // Failed (0): the reason's length in byte 1; Authenticate (2): none given there.
        std::vector<std::uint8_t> rest(std::min<std::size_t>(restSize(), 4096));
        std::string reason;
        if (readFully(fd, rest.data(), rest.size(), until)) {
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

ServerAnswer silentFor(double seconds) {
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
        return display + " did not answer (" + answer->reason + ")";
    case ServerAnswer::Kind::Accepted:
    case ServerAnswer::Kind::Dropped:
        break;
    }
    return display + " dropped the connection while the app was starting, again and again";
}

}  // namespace engine
