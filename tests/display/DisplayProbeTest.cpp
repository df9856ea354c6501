// Why a display does not open: the X server's socket asked directly, with servers of
// the test's own on sockets in a temporary folder (missing, refusing, dropping, turning
// away, letting in), and the one line the app prints for each.

#include "platform/engine/DisplayProbe.h"
#include "support/FakeDisplayServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// One X server's first exchange, played by a thread: it takes one connection, reads the
// client's request and answers as `mode` says.
class FakeServer {
public:
    enum class Mode { Drop, Deny, Admit };
    FakeServer(const std::string& path, Mode mode) : fd_(boundSocket(path, true)) {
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
    std::string socketPath() const { return (home() / "X5").string(); }
};

TEST(DisplayNames, LocalXDisplaysHaveASocketAndOthersNone) {
    const struct {
        const char* name;
        std::optional<std::string> socket;
    } cases[] = {
        {":0", "/tmp/.X11-unix/X0"},
        {":77", "/tmp/.X11-unix/X77"},
        {":12.1", "/tmp/.X11-unix/X12"},
        {"unix:3", "/tmp/.X11-unix/X3"},
        {"otherhost:0", std::nullopt},
        {"localhost:10.0", std::nullopt},   // over TCP
        {"", std::nullopt},
        {":", std::nullopt},
        {":x1", std::nullopt},
        {"wayland-0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::x11SocketPath(c.name), c.socket) << c.name;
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
    const auto field = [](const std::string& value) { return std::string{char(0), char(value.size())} + value; };
    const std::string entry = std::string("\xff\xff", 2) + field("") + field("5") + field("MIT-MAGIC-COOKIE-1") + field(cookie);
    const auto file = home() / "Xauthority";
    std::ofstream(file, std::ios::binary) << entry;
    const char* saved = std::getenv("XAUTHORITY");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XAUTHORITY", file.c_str(), 1);
    struct Restore {
        std::optional<std::string> value;
        ~Restore() { value ? ::setenv("XAUTHORITY", value->c_str(), 1) : ::unsetenv("XAUTHORITY"); }
    } restore{before};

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
        {"far:0", std::nullopt, "the display far:0 could not be opened"},
    };
    for (const auto& c : cases) EXPECT_NE(engine::describeFailure(c.name, c.answer).find(c.says), std::string::npos) << c.says;
}

}  // namespace
