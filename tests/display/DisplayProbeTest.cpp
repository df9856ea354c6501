// Why a display does not open: the X server's socket (or TCP port) asked directly, with
// servers of the test's own on sockets in a temporary folder or on loopback ports
// (missing, refusing, dropping, turning away, letting in), and the one line the app
// prints for each.

#include "platform/engine/DisplayProbe.h"
#include "support/FakeDisplayServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using engine::ServerAnswer;

// A Unix socket bound at `path`; listening when asked.
int boundSocket(const std::string& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

// A TCP socket bound on loopback at the port of a free display number, which it tells,
// listening when asked; -1 when none is free.
int loopbackDisplaySocket(int& number, bool listening = true) {
    for (number = 600; number < 1000; ++number) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && (!listening || ::listen(fd, 4) == 0))
            return fd;
        ::close(fd);
    }
    ADD_FAILURE() << "no free display port on loopback";
    return -1;
}

// One X server's first exchange, played by a thread: it takes one connection, reads the
// client's request and answers as `mode` says.
class FakeServer {
public:
    enum class Mode { Drop, Deny, Admit };
    FakeServer(const std::string& path, Mode mode) : FakeServer(boundSocket(path, true), mode) {}
    // On the listening socket `listener`, which it closes.
    FakeServer(int listener, Mode mode) : fd_(listener) {
        thread_ = std::thread([this, mode] {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            if (mode != Mode::Drop) {
                pollfd p{client, POLLIN, 0};
                char buffer[512];
                // The client speaks first; a guard, not a delay, bounds the wait.
                while (::poll(&p, 1, 10000) == 1) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0) break;
                    request_.append(buffer, static_cast<std::size_t>(n));
                    if (request_.size() >= 12) break;
                }
                std::string reply;
                if (mode == Mode::Admit) {
                    reply = std::string("\x01\x00\x0b\x00\x00\x00\x00\x00", 8);
                } else {
                    const std::string why = "No protocol specified\n";   // 22 bytes, padded to 24
                    reply = std::string(1, '\0') + char(why.size()) + std::string("\x0b\x00\x00\x00\x06\x00", 6) + why +
                            std::string(2, '\0');
                }
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        });
    }
    ~FakeServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    // What the client sent (read after the answer).
    const std::string& request() const { return request_; }

private:
    int fd_;
    std::string request_;
    std::thread thread_;
};

class DisplayProbeTest : public kvntest::TempHomeTest {
protected:
    ~DisplayProbeTest() override {
        if (!authoritySet_) return;
        authorityBefore_ ? ::setenv("XAUTHORITY", authorityBefore_->c_str(), 1) : ::unsetenv("XAUTHORITY");
    }
    std::string socketPath() const { return (home() / "X5").string(); }

    // One Xauthority entry: its family, address, display number and MIT cookie.
    static std::string authorityEntry(unsigned family, const std::string& address, const std::string& number,
                                      const std::string& cookie) {
        const auto field = [](const std::string& value) { return std::string{char(0), char(value.size())} + value; };
        return std::string{char(family >> 8), char(family & 0xff)} + field(address) + field(number) +
               field("MIT-MAGIC-COOKIE-1") + field(cookie);
    }
    // $XAUTHORITY: a file of `entries`, for the test's length.
    void useAuthority(const std::string& entries) {
        const auto file = home() / "Xauthority";
        std::ofstream(file, std::ios::binary) << entries;
        if (!authoritySet_) {
            const char* saved = std::getenv("XAUTHORITY");
            if (saved) authorityBefore_ = saved;
            authoritySet_ = true;
        }
        ::setenv("XAUTHORITY", file.c_str(), 1);
    }

private:
    bool authoritySet_ = false;
    std::optional<std::string> authorityBefore_;
};

TEST(DisplayNames, LocalXDisplaysHaveASocketAndNetworkOnesAHostAndPort) {
    using engine::TcpDisplay;
    const struct {
        const char* name;
        std::optional<std::string> socket;
        std::optional<TcpDisplay> tcp;
    } cases[] = {
        {":0", "/tmp/.X11-unix/X0", std::nullopt},
        {":77", "/tmp/.X11-unix/X77", std::nullopt},
        {":12.1", "/tmp/.X11-unix/X12", std::nullopt},
        {"unix:3", "/tmp/.X11-unix/X3", std::nullopt},
        {"otherhost:0", std::nullopt, TcpDisplay{"otherhost", 0}},
        {"localhost:10.0", std::nullopt, TcpDisplay{"localhost", 10}},   // as SSH forwards it
        {"127.0.0.1:600", std::nullopt, TcpDisplay{"127.0.0.1", 600}},
        {"tcp/far.example:2", std::nullopt, TcpDisplay{"far.example", 2}},
        {"[::1]:4.0", std::nullopt, TcpDisplay{"::1", 4}},
        {"host:59536", std::nullopt, std::nullopt},   // past the last port
        {"host::0", std::nullopt, std::nullopt},   // DECnet
        {"::1:0", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {":", std::nullopt, std::nullopt},
        {":x1", std::nullopt, std::nullopt},
        {"host:", std::nullopt, std::nullopt},
        {"wayland-0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::x11SocketPath(c.name), c.socket) << c.name;
        EXPECT_EQ(engine::x11TcpDisplay(c.name), c.tcp) << c.name;
    }
}

TEST_F(DisplayProbeTest, TellsAMissingServerFromARefusingOne) {
    EXPECT_EQ(engine::askServer(socketPath(), 5).kind, ServerAnswer::Kind::Missing);
    // A socket that is there but where nothing listens (a server that ended left it).
    const int fd = boundSocket(socketPath(), false);
    EXPECT_EQ(engine::askServer(socketPath(), 5).kind, ServerAnswer::Kind::Refused);
    ::close(fd);
}

TEST_F(DisplayProbeTest, ABusyServerThatDropsTheConnectionIsWorthAnotherTry) {
    FakeServer server(socketPath(), FakeServer::Mode::Drop);
    const auto answer = engine::askServer(socketPath(), 30);
    EXPECT_EQ(answer.kind, ServerAnswer::Kind::Dropped);
    EXPECT_TRUE(engine::worthAnotherTry(answer));
}

TEST_F(DisplayProbeTest, AServerThatTurnsTheAppAwaySaysWhyAndIsNotAskedAgain) {
    FakeServer server(socketPath(), FakeServer::Mode::Deny);
    const auto answer = engine::askServer(socketPath(), 30);
    EXPECT_EQ(answer.kind, ServerAnswer::Kind::Denied);
    EXPECT_EQ(answer.reason, "No protocol specified");
    EXPECT_FALSE(engine::worthAnotherTry(answer));
}

TEST_F(DisplayProbeTest, TheCookieOfTheAuthorityFileIsSentAsXlibSendsIt) {
    // One wildcard entry for display 5: family 65535, no address, "5", the cookie's name and 16 bytes.
    const std::string cookie(16, '\x5a');
    useAuthority(authorityEntry(65535, "", "5", cookie));

    std::string request;
    {
        FakeServer server(socketPath(), FakeServer::Mode::Admit);
        const auto answer = engine::askServer(socketPath(), 30);
        EXPECT_EQ(answer.kind, ServerAnswer::Kind::Accepted);
        EXPECT_TRUE(engine::worthAnotherTry(answer));
        request = server.request();
    }
    ASSERT_GE(request.size(), 12u);
    EXPECT_EQ(request.substr(0, 4), std::string("l\0\x0b\0", 4));
    EXPECT_EQ(request[6], 18);   // the name's length
    EXPECT_EQ(request[8], 16);   // the cookie's
    EXPECT_NE(request.find("MIT-MAGIC-COOKIE-1"), std::string::npos);
    EXPECT_NE(request.find(cookie), std::string::npos);
}

// A display named over the network is asked at its TCP port (6000 + its number) as a
// local one is at its socket. Xlib looks up the cookie of a loopback server under this
// host's name, as SSH's forwarding writes it ("localhost:10"), and of any other under its
// address: the probe sends the same.
TEST_F(DisplayProbeTest, ADisplayOverTcpIsAskedAsALocalOneIs) {
    int number = 0;
    const int listener = loopbackDisplaySocket(number);
    ASSERT_GE(listener, 0);
    const std::string name = "127.0.0.1:" + std::to_string(number) + ".0";
    const std::string cookie(16, '\x6b');
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string loopback("\x7f\x00\x00\x01", 4);
    useAuthority(authorityEntry(0, loopback, std::to_string(number), std::string(16, 'w')) +   // not for loopback
                 authorityEntry(256, host, std::to_string(number + 1), std::string(16, 'n')) +   // another display
                 authorityEntry(256, host, std::to_string(number), cookie));
    std::string request;
    {
        FakeServer server(listener, FakeServer::Mode::Admit);
        int kept = -1;
        const auto answer = engine::askDisplay(name, 30, &kept);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, ServerAnswer::Kind::Accepted) << answer->reason;
        EXPECT_GE(kept, 0);
        if (kept >= 0) ::close(kept);
        request = server.request();
    }
    ASSERT_GE(request.size(), 12u);
    EXPECT_EQ(request.substr(0, 4), std::string("l\0\x0b\0", 4));
    EXPECT_NE(request.find(cookie), std::string::npos);

    // A port where nothing listens; a server that drops, or says nothing, is told as a
    // local one is.
    int closedNumber = 0;
    const int closedPort = loopbackDisplaySocket(closedNumber, false);
    ASSERT_GE(closedPort, 0);
    const auto closed = engine::askDisplay("127.0.0.1:" + std::to_string(closedNumber), 5);
    ::close(closedPort);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, ServerAnswer::Kind::Refused) << closed->reason;
    using Mode = kvntest::FakeDisplayServer::Mode;
    const struct {
        Mode mode;
        ServerAnswer::Kind kind;
    } cases[] = {{Mode::Drop, ServerAnswer::Kind::Dropped}, {Mode::Silent, ServerAnswer::Kind::Silent}};
    for (const auto& c : cases) {
        kvntest::FakeDisplayServer server(c.mode, kvntest::FakeDisplayServer::Transport::Tcp);
        ASSERT_TRUE(server.listening());
        const auto answer = engine::askDisplay(server.displayName(), 0.2);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, c.kind) << answer->reason;
    }
    EXPECT_FALSE(engine::askDisplay("wayland-0", 5));
}

// Asked to, the probe hands over a connection the server let in (held while the app's
// own connects, so a virtual server does not start over); any other answer leaves none.
TEST_F(DisplayProbeTest, AConnectionTheServerLetInIsHandedOverWhenAskedFor) {
    int kept = 7;
    EXPECT_EQ(engine::askServer(socketPath(), 5, &kept).kind, ServerAnswer::Kind::Missing);
    EXPECT_EQ(kept, -1);
    {
        FakeServer server(socketPath(), FakeServer::Mode::Deny);
        EXPECT_EQ(engine::askServer(socketPath(), 30, &kept).kind, ServerAnswer::Kind::Denied);
        EXPECT_EQ(kept, -1);
    }
    std::filesystem::remove(socketPath());
    FakeServer server(socketPath(), FakeServer::Mode::Admit);
    EXPECT_EQ(engine::askServer(socketPath(), 30, &kept).kind, ServerAnswer::Kind::Accepted);
    ASSERT_GE(kept, 0);
    int type = 0;
    socklen_t size = sizeof type;
    EXPECT_EQ(::getsockopt(kept, SOL_SOCKET, SO_TYPE, &type, &size), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    ::close(kept);
}

// A server that takes the connection and then says nothing, or stops halfway through
// describing itself, would hold GDK's open for ever: the probe finds it within its wait,
// and it is not asked again.
TEST_F(DisplayProbeTest, AServerThatSaysNothingIsFoundWithinTheWait) {
    using Mode = kvntest::FakeDisplayServer::Mode;
    for (const Mode mode : {Mode::Silent, Mode::HalfAdmit}) {
        std::filesystem::remove(socketPath());
        kvntest::FakeDisplayServer server(mode, socketPath());
        ASSERT_TRUE(server.listening());
        int kept = 7;
        const auto answer = engine::askServer(socketPath(), 0.2, &kept);
        EXPECT_EQ(answer.kind, ServerAnswer::Kind::Silent) << answer.reason;
        EXPECT_EQ(answer.reason, "it took the connection and said nothing for 0.2 s");
        EXPECT_FALSE(engine::worthAnotherTry(answer));
        EXPECT_EQ(kept, -1);
    }
}

// A server's words reach the terminal as one short line of printable text, whatever
// bytes it sent (escape sequences that would clear or retitle the terminal, bells,
// line breaks, kilobytes of them).
TEST_F(DisplayProbeTest, AServersWordsBecomeOneShortPrintableLine) {
    std::string hostile = "\x1b[2J\x1b[1;31mGo\r\naway\a\x1b]0;title\x07 now\xff\xfe";
    for (int i = 0; i < 400; ++i) hostile += "\x1b[5mblink\x1b[0m\t";
    for (const std::string& reason : {hostile, hostile.substr(0, 60)}) {
        std::filesystem::remove(socketPath());
        kvntest::FakeDisplayServer server(kvntest::FakeDisplayServer::Mode::Deny, socketPath(), reason);
        ASSERT_TRUE(server.listening());
        const auto answer = engine::askServer(socketPath(), 30);
        ASSERT_EQ(answer.kind, ServerAnswer::Kind::Denied);
        EXPECT_LE(answer.reason.size(), 100u) << answer.reason;
        EXPECT_TRUE(answer.reason.starts_with("Go away now")) << answer.reason;
        for (const char c : answer.reason) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c) << " in " << answer.reason;
    }
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"No protocol specified\n\0\0", "No protocol specified"},
        {"  two\n\nlines  ", "two lines"},
        {"\x1b[31mred\x1b[0m and \x1b" "cplain", "red and plain"},
        {"caf\xc3\xa9", "caf"},
        {std::string(30, 'x'), std::string(21, 'x') + "..."},
        {"\x1b]0;a title\x1b\\shown\x1bPhidden", "shown"},
        {"\x1b[", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::printableLine(c.text, 24), c.line) << c.text;
}

// A write to a connection the peer has closed, as X libraries write, fails instead of
// ending the process; the thread's signal mask is as it was afterwards, nothing pending.
// Over TCP too, a server's words come back as one short printable line, whether it
// turns the app away with a reason of escape sequences and NUL bytes or with an
// Authenticate answer of 60 KB (the X library would write either to the terminal raw).
TEST_F(DisplayProbeTest, AHostileAnswerOverTcpBecomesOneShortPrintableLine) {
    std::string escapes = "Go away\x1b]0;owned\a\x1b[2J\x1b[H";
    std::string nuls = std::string("Go\0\0away", 9) + std::string(100, '\0') + "\x1b[31m!";
    std::string huge = "Go away ";
    while (huge.size() < 60000) huge += std::string("\x1b[2J\0\x1b]2;title\a\r\n\0\xff", 17);
    for (const std::string& reason : {escapes, nuls, huge}) {
        kvntest::FakeDisplayServer server(kvntest::FakeDisplayServer::Mode::Deny, kvntest::FakeDisplayServer::Transport::Tcp,
                                          reason);
        ASSERT_TRUE(server.listening());
        const auto answer = engine::askDisplay(server.displayName(), 30);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->kind, ServerAnswer::Kind::Denied) << answer->reason;
        EXPECT_TRUE(answer->reason.starts_with("Go away")) << answer->reason;
        const std::string line = engine::describeFailure(server.displayName(), answer);
        EXPECT_LE(line.size(), 200u) << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c) << " in " << line;
    }
}

// A resolver that does not answer: the lookup waits until the test lets it go.
struct HeldHostLookup {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;
    int asked = 0;
};
HeldHostLookup gHeldHostLookup;

int heldHostLookup(const char*, const char*, const addrinfo*, addrinfo** found) {
    *found = nullptr;
    std::unique_lock lock(gHeldHostLookup.mutex);
    ++gHeldHostLookup.asked;
    gHeldHostLookup.released.wait(lock, [] { return gHeldHostLookup.free; });
    return EAI_AGAIN;
}

// A display named by a host whose name is not looked up (a resolver that does not
// answer) holds the probe's caller no longer than the probe's bound.
TEST(DisplayHostLookup, AResolverThatDoesNotAnswerHoldsTheProbeOnlyForItsBound) {
    engine::setHostLookup(heldHostLookup);
    // A guard against a hang: a probe that waits for the lookup gets it after 30 s.
    std::thread guard([] {
        std::unique_lock lock(gHeldHostLookup.mutex);
        gHeldHostLookup.released.wait_for(lock, std::chrono::seconds(30), [] { return gHeldHostLookup.free; });
        gHeldHostLookup.free = true;
        gHeldHostLookup.released.notify_all();
    });
    const auto answer = engine::askDisplay("far.example:3", 0.2);
    bool held = false;
    {
        std::lock_guard lock(gHeldHostLookup.mutex);
        held = !gHeldHostLookup.free && gHeldHostLookup.asked == 1;
        gHeldHostLookup.free = true;
    }
    gHeldHostLookup.released.notify_all();
    guard.join();
    engine::setHostLookup(nullptr);
    EXPECT_TRUE(held) << "the probe waited for the lookup";
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, ServerAnswer::Kind::Unreachable) << answer->reason;
    EXPECT_EQ(engine::describeFailure("far.example:3", answer),
              "the display far.example:3 did not answer (its host's name was not looked up in 0.2 s)");
}

TEST(QuietBrokenPipe, AWriteToAClosedConnectionFailsInsteadOfEndingTheProcess) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    {
        engine::QuietBrokenPipe quiet;
        errno = 0;
        EXPECT_EQ(::write(fds[0], "x", 1), -1);
        EXPECT_EQ(errno, EPIPE);
    }
    ::close(fds[0]);
    sigset_t now, pending;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
    EXPECT_FALSE(sigismember(&now, SIGPIPE));
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(DisplayFailureLine, NamesTheDisplayAndTheReason) {
    using Kind = ServerAnswer::Kind;
    const struct {
        std::string name;
        std::optional<ServerAnswer> answer;
        std::string says;
    } cases[] = {
        {"", std::nullopt, "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)"},
        {":77", ServerAnswer{Kind::Missing, "No such file or directory"}, "the display :77 is not there"},
        {":3", ServerAnswer{Kind::Refused, "Connection refused"}, "the display :3 refused the connection (Connection refused)"},
        {":0", ServerAnswer{Kind::Denied, "No protocol specified"}, "the display :0 turned the app away (No protocol specified)"},
        {":1", ServerAnswer{Kind::Dropped, "x"}, "the display :1 dropped the connection while the app was starting"},
        {":2", engine::silentFor(20), "the display :2 did not answer (it took the connection and said nothing for 20 s)"},
        {":4", engine::silentFor(120, Kind::Slow), "the display :4 answered too slowly (it had not let the app in after 120 s)"},
        {"far:0", std::nullopt, "the display far:0 could not be opened"},
    };
    for (const auto& c : cases) EXPECT_NE(engine::describeFailure(c.name, c.answer).find(c.says), std::string::npos) << c.says;
}

}  // namespace
