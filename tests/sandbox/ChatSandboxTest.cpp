// The chat sandbox keeps its server up: a Prosody that ends by itself is started again.

#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Opens a TCP socket to the loopback address at `port` and gives true only if connect succeeds;
// the socket is closed either way, and a failed socket() gives false without trying to connect.
bool takesConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

}  // namespace

TEST(ChatSandboxWatch, AChatServerThatEndsIsStartedAgainWithItsResponder) {
    if (!sandbox::ChatServer::available()) GTEST_SKIP() << "prosody is not installed";
    sandbox::ChatSandbox::Options options;
    options.serviceAccount = "service";
    options.servicePassword = "service-pw";
    options.sharedPassword = "shared-pw";
    auto script = sandbox::ChatResponder::loadScript(sandbox::SandboxServer::defaultFixtureDir().string());
    ASSERT_TRUE(script);
    options.script = std::move(*script);
    // Stopped (server, responder and watcher) by its destructor on every way out.
    sandbox::ChatSandbox chat(std::move(options));
    // start() returns a problem text when it fails, and then the test is skipped rather than
    // failed.
    if (auto problem = chat.start()) GTEST_SKIP() << *problem;
    const pid_t first = chat.server().pid();
    const int port = chat.server().clientPort();
    const auto* firstResponder = chat.responder();

    // SIGKILL cannot be caught, so the server ends without any shutdown of its own, and only the
    // sandbox's watcher can bring it back.
    ASSERT_EQ(::kill(first, SIGKILL), 0);  // as a crash would end it
    // Waits up to 60 for one restart; after it the server must have a new pid, the same client
    // port that still takes connections, a new responder and a restart count of exactly 1.
    ASSERT_TRUE(chat.waitForRestarts(1, 60));
    EXPECT_TRUE(chat.server().isRunning());
    EXPECT_NE(chat.server().pid(), first);
    EXPECT_EQ(chat.server().clientPort(), port);
    EXPECT_TRUE(takesConnections(port));
    EXPECT_NE(chat.responder(), firstResponder) << "the responder logged in again";
    EXPECT_EQ(chat.restarts(), 1u);
}
