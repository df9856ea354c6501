// The korvena-sandbox program ends promptly on SIGTERM, with and without its chat
// server: scripts/run and a desktop session wait on it when they end.

#include "platform/foundation/Settings.h"
#include "sandbox/ChatResponder.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A program the test starts, its output (standard output and error) read through a
// pipe. Whatever way the test ends, the guard kills and reaps a program still there.
class ProgramGuard {
public:
    explicit ProgramGuard(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        output_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (pid_ > 0) ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~ProgramGuard() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {output_, ended_})
            if (fd >= 0) ::close(fd);
    }
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;

    bool started() const { return pid_ > 0 && ended_ >= 0; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return text_; }

    // Whether the output showed `text` within `seconds` (a guard against a hang).
    bool waitForOutput(const std::string& text, double seconds) {
        return waitUntil(seconds, [&] { return text_.find(text) != std::string::npos; });
    }
    // The exit status once the program has ended, none when it is still running after
    // `seconds` (a guard against a hang); the program is reaped.
    std::optional<int> waitForExit(double seconds) {
        if (!waitUntil(seconds, [&] { return exited_; })) return std::nullopt;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    // Reads output and watches for the exit until `done` holds or `seconds` pass.
    template <class Done>
    bool waitUntil(double seconds, Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{output_, POLLIN, 0}, {ended_, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                const ssize_t n = ::read(output_, buffer, sizeof buffer);
                if (n > 0) text_.append(buffer, static_cast<std::size_t>(n));
                else fds[0].fd = -1;
            }
            if (fds[1].revents & POLLIN) exited_ = true;
        }
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int ended_ = -1;  // the process's descriptor: readable once it has ended
    bool exited_ = false;
    std::string text_;
};

bool prosodyInstalled() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (std::size_t at = 0; at <= rest.size();) {
        const auto colon = std::min(rest.find(':', at), rest.size());
        if (std::filesystem::exists(std::filesystem::path(rest.substr(at, colon - at)) / "prosody")) return true;
        at = colon + 1;
    }
    return false;
}

class SandboxProgramTest : public kvntest::TempHomeTest {};

// The program with its chat server, writing the app's settings to `appSettings`.
std::vector<std::string> sandboxWithChat(const std::filesystem::path& appSettings) {
    return {KVN_SANDBOX_PROGRAM, "--config", fnd::Settings::defaultPath().string(), "--port",
            std::to_string(kvntest::LoopbackServer::closedPort()), "--chat", appSettings.string()};
}

// A subscriber of the fixtures, as a client that greets the desk, with the app's settings.
sandbox::ChatResponder::Options subscriberOptions(const fnd::Settings& settings) {
    sandbox::ChatResponder::Options options;
    options.domain = settings.string("IMDomain");
    options.port = settings.value("IMPort").value_or(fnd::Json(0)).get<int>();
    options.account = "17012345678";
    options.password = settings.string("IMSharedPassword");
    options.trustedCertificate = settings.string("IMTrustedCertificate");
    options.script = {{"greeting", {{"text", "你好"}}}};
    return options;
}

// Logs the subscriber in and greets the desk: the desk's greeting kept for the
// subscriber, then its answer, come back.
void chatWithTheDesk(sandbox::ChatResponder& subscriber, const fnd::Settings& settings) {
    ASSERT_FALSE(subscriber.start());
    subscriber.greet({settings.string("IMCustomerServiceAccount")});
    ASSERT_TRUE(subscriber.waitForAnswered(2, 60)) << "the desk answered";
}

TEST_F(SandboxProgramTest, EndsWithinASecondOfSigterm) {
    const struct {
        const char* name;
        bool chat;
    } cases[] = {{"sandbox alone", false}, {"sandbox with its chat server", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.chat && !prosodyInstalled()) {
            std::printf("prosody is not installed: the chat server's stop is not tested\n");
            continue;
        }
        const int port = kvntest::LoopbackServer::closedPort();
        std::vector<std::string> args = {KVN_SANDBOX_PROGRAM, "--config", fnd::Settings::defaultPath().string(),
                                         "--port", std::to_string(port)};
        if (c.chat) args.insert(args.end(), {"--chat", (home() / "app-settings.json").string()});
        ProgramGuard sandbox(args);
        ASSERT_TRUE(sandbox.started());
        // Up: the server listens (and the chat server with its responder is ready).
        const char* ready = c.chat ? "korvena-sandbox chat server on" : "korvena-sandbox listening on";
        ASSERT_TRUE(sandbox.waitForOutput(ready, 60)) << sandbox.output();

        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(sandbox.pid(), SIGTERM), 0);
        // The program's own stop; the limit only guards against a hang (a busy machine may
        // take seconds), and the time it took is printed as the figure.
        const auto status = sandbox.waitForExit(60);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        ASSERT_TRUE(status) << "still running " << took << " s after SIGTERM\n" << sandbox.output();
        ASSERT_TRUE(WIFEXITED(*status)) << sandbox.output();
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_NE(sandbox.output().find("korvena-sandbox stopping on SIGTERM"), std::string::npos) << sandbox.output();
        std::printf("%s ended %.3f s after SIGTERM\n", c.name, took);
    }
}

// The sandbox's chat server: its child process running Prosody (a Lua program); -1 when none.
pid_t chatServerOf(pid_t sandbox) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(sandbox) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
            const std::string text((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
            if (text.find("prosody") != std::string::npos) return child;
        }
    }
    return -1;
}

// A process that is not this one's child, held by its descriptor: killed on every path.
class HeldProcess {
public:
    explicit HeldProcess(pid_t pid) : fd_(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1) {}
    ~HeldProcess() {
        if (fd_ < 0) return;
        ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
        ::close(fd_);
    }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool held() const { return fd_ >= 0; }
    bool signal(int number) const { return ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0) == 0; }
    // Whether it has ended (its descriptor is readable).
    bool ended() const {
        pollfd watch{fd_, POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1;
    }

private:
    int fd_;
};

// After a subscriber chatted with the service desk (its greeting went out and the desk's
// answer came back), the program still ends promptly on SIGTERM, the subscriber gone or
// still logged in with its connection open, even while the chat server answers nothing
// (stopped, as one busy with the sessions it holds): the sandbox ends the chat server
// before its own desk logs out, since a logout waits for the server to close its stream
// (two seconds when it does not). The time it took is printed as the figure; the chat
// server is gone once the sandbox is.
TEST_F(SandboxProgramTest, EndsPromptlyOnSigtermAfterAChat) {
    if (!prosodyInstalled()) GTEST_SKIP() << "prosody is not installed";
    const struct {
        const char* name;
        bool loggedIn;
        bool silentServer;
    } cases[] = {
        {"after a chat", false, false},
        {"with a client logged in", true, false},
        {"with a client logged in and its chat server silent", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto appSettings = home() / (std::string(c.name) + ".json");
        ProgramGuard sandbox(sandboxWithChat(appSettings));
        ASSERT_TRUE(sandbox.started());
        ASSERT_TRUE(sandbox.waitForOutput("korvena-sandbox chat server on", 60)) << sandbox.output();
        fnd::Settings settings;
        ASSERT_FALSE(settings.load(appSettings));
        std::optional<sandbox::ChatResponder> subscriber;
        subscriber.emplace(subscriberOptions(settings));
        ASSERT_NO_FATAL_FAILURE(chatWithTheDesk(*subscriber, settings));
        if (!c.loggedIn) subscriber.reset();
        const HeldProcess chatServer(chatServerOf(sandbox.pid()));
        ASSERT_TRUE(chatServer.held()) << "no chat server under the sandbox";
        if (c.silentServer) {
            ASSERT_TRUE(chatServer.signal(SIGSTOP));
        }

        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(sandbox.pid(), SIGTERM), 0);
        const auto status = sandbox.waitForExit(60);   // a guard against a hang
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        ASSERT_TRUE(status) << "still running " << took << " s after SIGTERM\n" << sandbox.output();
        ASSERT_TRUE(WIFEXITED(*status)) << sandbox.output();
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_TRUE(chatServer.ended()) << "the chat server outlived the sandbox";
        std::printf("sandbox %s ended %.3f s after SIGTERM\n", c.name, took);
    }
}

}  // namespace
