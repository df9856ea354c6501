// The program's start when it cannot open its window: one line on why and what to do,
// and a non-zero status, instead of a run with no window and no word. A run without a
// window is asked for by name and says so. --help and a bad command line are answered
// before any of the app's libraries load.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "support/ChildProcess.h"
#include "support/FakeDisplayServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AppStartTest : public kvntest::TempHomeTest {
protected:
    // The program on a home of its own, with the default settings pointed at a port where
    // nothing listens.
    std::vector<std::string> program(std::vector<std::string> extra = {}) const {
        const fs::path config = home() / "settings.json";
        auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
        EXPECT_TRUE(settings);
        if (settings)
            for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(settings.value_or(fnd::Json::object()))));
        std::vector<std::string> args = {KVN_APP_PROGRAM, "--home", (home() / "app").string(), "--config", config.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // A local X display where no server listens.
    static std::string absentDisplay() {
        for (int number = 777; number < 900; ++number)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return ":" + std::to_string(number);
        return ":999";
    }
};

TEST_F(AppStartTest, WithoutAReachableDisplayItSaysWhyAndEndsWithAFailure) {
    const std::string absent = absentDisplay();
    const struct {
        std::vector<std::string> environment;
        std::string why;
    } cases[] = {
        {{"DISPLAY=" + absent, "WAYLAND_DISPLAY="}, "cannot open the window: the display " + absent + " is not there"},
        {{"DISPLAY=", "WAYLAND_DISPLAY="}, "cannot open the window: no display is set"},
    };
    for (const auto& c : cases) {
        kvntest::ChildProcess app(program(), home() / "output.txt", c.environment);
        ASSERT_TRUE(app.started()) << app.error();
        const auto status = app.waitForExit(60);   // a guard: it ends at once
        ASSERT_TRUE(status) << "still running: " << app.output();
        ASSERT_TRUE(WIFEXITED(*status)) << kvntest::ChildProcess::describe(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string printed = app.output();
        EXPECT_NE(printed.find("korvena: " + c.why), std::string::npos) << printed;
        // What to do instead.
        EXPECT_NE(printed.find("xvfb-run"), std::string::npos) << printed;
        EXPECT_NE(printed.find("--tour OUTDIR"), std::string::npos) << printed;
        // Nothing of the app was set up.
        EXPECT_FALSE(fs::exists(home() / "app" / "Library" / "Preferences")) << printed;
    }
}

// Displays that take the connection and never let the app in: the start gives up at its
// bound (two seconds here, twenty unless told) and says why on one printable line, with
// status 1, never ended by a broken pipe and never held for ever.
TEST_F(AppStartTest, ADisplayThatNeverLetsTheAppInIsGivenUpAtTheBoundWithOneLine) {
    using kvntest::FakeDisplayServer;
    using Mode = FakeDisplayServer::Mode;
    using Transport = FakeDisplayServer::Transport;
    std::string escapes;
    for (int i = 0; i < 300; ++i) escapes += "\x1b[2J\x1b]0;owned\a\r\n";
    std::string authenticate = "Go away";   // past 255 bytes: an Authenticate answer
    while (authenticate.size() < 60000) authenticate += std::string("\0\x1b[2J\0\x1b]0;owned\a\r\n", 18);
    const struct {
        const char* label;
        Mode mode;
        Transport transport;
        std::string reason;
        std::string says;
    } cases[] = {
        {"silent", Mode::Silent, Transport::LocalDisplay, {}, "did not answer (it took the connection and said nothing for 2 s)"},
        {"silent over TCP", Mode::Silent, Transport::Tcp, {}, "did not answer (it took the connection and said nothing for 2 s)"},
        {"dropping", Mode::Drop, Transport::LocalDisplay, {}, "dropped the connection while the app was starting"},
        {"escapes", Mode::Deny, Transport::LocalDisplay, "Go away" + escapes, "turned the app away (Go away)"},
        // A display named over the network, as SSH forwarding names it: its words too come
        // cleaned, never raw from the X library.
        {"escapes over TCP", Mode::Deny, Transport::Tcp, "Go away" + escapes.substr(0, 200), "turned the app away (Go away)"},
        {"authenticate over TCP", Mode::Deny, Transport::Tcp, authenticate, "turned the app away (Go away)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeDisplayServer server(c.mode, c.transport, c.reason);
        ASSERT_TRUE(server.listening());
        kvntest::ChildProcess app(program(), home() / "output.txt",
                                  {"DISPLAY=" + server.displayName(), "WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=2"});
        ASSERT_TRUE(app.started()) << app.error();
        const auto status = app.waitForExit(120);   // a guard: it ends at the bound
        ASSERT_TRUE(status) << "still running: " << app.output();
        ASSERT_TRUE(WIFEXITED(*status)) << kvntest::ChildProcess::describe(*status) << "\n" << app.output();
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string printed = app.output();
        const std::string said = "korvena: cannot open the window: the display " + server.displayName() + " " + c.says;
        const auto at = printed.find(said);
        ASSERT_NE(at, std::string::npos) << printed;
        EXPECT_LT(printed.find('\n', at) - at, 400u) << "one short line:\n" << printed;
        EXPECT_GT(server.connections(), 0);
        for (const char ch : printed) ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch) << " in " << printed;
        EXPECT_FALSE(fs::exists(home() / "app" / "Library" / "Preferences")) << printed;
    }
}

// A display that lets the probe in and then turns the window's own connection away with
// words of escape sequences: the X library writes them to the terminal as they come, so
// while the display opens standard error leads elsewhere (the words go to the log,
// cleaned). The window module opens the display as the program does, in a probe that
// asks the display once before GDK does (the program asks it once more on its own).
TEST_F(AppStartTest, ADisplayThatTurnsTheWindowAwayAfterTheProbeLeavesTheTerminalClean) {
    using kvntest::FakeDisplayServer;
    FakeDisplayServer server(FakeDisplayServer::Mode::AdmitOnce, FakeDisplayServer::Transport::LocalDisplay,
                             "Go away\x1b[2J\x1b]0;owned\a\r\nnow");
    ASSERT_TRUE(server.listening());
    const fs::path errors = home() / "errors.txt";
    // Standard error on its own; standard output (the log, the probe's word) into the
    // guard's file.
    kvntest::ChildProcess probe({"/bin/sh", "-c", "exec \"$0\" --display 2>\"$KVN_STDERR\"", KVN_ENGINE_LOAD_PROBE},
                                home() / "output.txt",
                                {"DISPLAY=" + server.displayName(), "WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=5",
                                 "KVN_STDERR=" + errors.string()});
    ASSERT_TRUE(probe.started()) << probe.error();
    const auto status = probe.waitForExit(120);   // a guard: it ends once turned away
    ASSERT_TRUE(status) << "still running: " << probe.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << probe.output();
    EXPECT_GE(server.connections(), 2) << "the window's own connection never came:\n" << probe.output();
    EXPECT_NE(probe.output().find("display: the display " + server.displayName() + " turned the app away (Go away now)"),
              std::string::npos)
        << probe.output();
    EXPECT_EQ(fnd::AppPaths::readFile(errors).value_or("?"), "") << probe.output();
}

TEST_F(AppStartTest, TheCommandLineIsAnsweredBeforeTheAppsLibrariesLoad) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"--help"}, 0, "usage: korvena [--home DIR]"},
        {{"--screen", "1x1"}, 2, "korvena: --screen 1x1 is not a phone screen"},
        {{"--verbose"}, 2, "korvena: unknown option --verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The loader names each library it loads.
        kvntest::ChildProcess app(program(c.args), home() / "output.txt", {"LD_DEBUG=libs"});
        ASSERT_TRUE(app.started()) << app.error();
        const auto status = app.waitForExit(60);   // a guard: it ends at once
        ASSERT_TRUE(status) << "still running: " << app.output();
        ASSERT_TRUE(WIFEXITED(*status)) << kvntest::ChildProcess::describe(*status);
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        const std::string printed = app.output();
        EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
        EXPECT_NE(printed.find("--no-window     run without a window"), std::string::npos) << printed;
        for (const char* library : {"libglib-2.0", "libcairo", "libpango", "libicu"})
            EXPECT_EQ(printed.find(library), std::string::npos) << library << " loaded:\n" << printed;
        EXPECT_FALSE(fs::exists(home() / "app" / "Library" / "Preferences")) << printed;
    }
}

TEST_F(AppStartTest, ARunWithoutAWindowIsAskedForSaysSoAndHoldsItsHome) {
    kvntest::ChildProcess app(program({"--no-window"}), home() / "output.txt", {"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(app.started()) << app.error();
    // The preferences file is written at launch.
    const fs::path preferences = home() / "app" / "Library" / "Preferences" / "com.korvena.selfservice.json";
    ASSERT_TRUE(app.waitForFile(preferences, 120)) << app.output();
    // A second instance on the same home says so and ends; the first runs on.
    {
        kvntest::ChildProcess second(program({"--no-window"}), home() / "second.txt", {"DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_TRUE(second.started()) << second.error();
        const auto status = second.waitForExit(120);
        ASSERT_TRUE(status) << second.output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << kvntest::ChildProcess::describe(*status);
        EXPECT_NE(second.output().find("korvena: another instance is using the app home"), std::string::npos)
            << second.output();
    }
    EXPECT_FALSE(app.ended()) << app.output();
    ASSERT_TRUE(app.signal(SIGTERM));
    const auto status = app.waitForExit(120);
    ASSERT_TRUE(status) << app.output();
    ASSERT_TRUE(WIFEXITED(*status)) << kvntest::ChildProcess::describe(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(app.output().find("korvena: running without a window (--no-window) until stopped"), std::string::npos)
        << app.output();
}

// A web process that cannot start makes the engine end the whole program (its fatal
// error, which no handler in the program stops). The engine started ahead of the first
// page may cost the first run in a home; the runs after it start none ahead, say so
// once, and stay up on the native screens.
TEST_F(AppStartTest, AWebProcessThatCannotStartCostsAtMostTheFirstRun) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "the suite runs under xvfb-run";
    // (The sanitizers' runtime wants to come first among the libraries unless told otherwise.)
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {
        std::string("DISPLAY=") + display, "WAYLAND_DISPLAY=", std::string("LD_PRELOAD=") + KVN_ENDING_WEB_PROCESS,
        std::string("ASAN_OPTIONS=") + (sanitizers ? sanitizers : "") + ":verify_asan_link_order=0"};
    const fs::path mark = home() / "app" / ".web-starting";
    {
        kvntest::ChildProcess first(program(), home() / "first.txt", environment);
        ASSERT_TRUE(first.started()) << first.error();
        // The engine starts ahead soon after the window's first frame.
        const auto status = first.waitForExit(300);
        ASSERT_TRUE(status) << "the web process that cannot start did not end the first run\n" << first.output();
        EXPECT_TRUE(WIFSIGNALED(*status)) << kvntest::ChildProcess::describe(*status) << "\n" << first.output();
        EXPECT_TRUE(fs::exists(mark)) << "the early start left no mark\n" << first.output();
    }
    for (const char* run : {"second", "third"}) {
        kvntest::ChildProcess next(program(), home() / (std::string(run) + ".txt"), environment);
        ASSERT_TRUE(next.started()) << next.error();
        const std::string said = "engine: the web engine is not started ahead: a run ended while it started";
        ASSERT_TRUE(next.waitForOutput(said, 300)) << "the " << run << " run:\n" << next.output();
        ASSERT_TRUE(next.signal(SIGTERM)) << "the " << run << " run ended:\n" << next.output();
        const auto status = next.waitForExit(120);
        ASSERT_TRUE(status) << next.output();
        EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0")
            << "the " << run << " run:\n" << next.output();
        const std::string printed = next.output();
        EXPECT_EQ(printed.find(said), printed.rfind(said)) << "said more than once:\n" << printed;
        EXPECT_TRUE(fs::exists(mark)) << "the mark went without a web process";
    }
}

}  // namespace
