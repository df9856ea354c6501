// The program on the desktop: its window carries the app's class, and closing it (as
// a window manager asks it to) runs the termination sequence and ends the process
// with status 0; a display that goes away, or stops answering during a stop, does not
// keep the app from ending through that sequence.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "support/ChildProcess.h"
#include "support/FakeDisplayServer.h"
#include "support/TempHome.h"

#include "XDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvntest::ChildProcess;

class WindowLifeTest : public kvntest::TempHomeTest {
protected:
    // The program in its window on the display `displayName` (its output into output()),
    // with the default settings pointed at a port where nothing listens.
    std::unique_ptr<ChildProcess> startProgram(const std::string& displayName,
                                               const std::vector<std::string>& environment = {}) {
        const fs::path config = home() / "settings.json";
        auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
        EXPECT_TRUE(settings);
        if (settings) {
            for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
            EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(*settings)));
        }
        auto program = std::make_unique<ChildProcess>(
            std::vector<std::string>{KVN_APP_PROGRAM, "--home", (home() / "app").string(), "--config", config.string(),
                                     "--scale", "1"},
            output(), [&] {
                std::vector<std::string> all = {"DISPLAY=" + displayName};
                all.insert(all.end(), environment.begin(), environment.end());
                return all;
            }());
        EXPECT_TRUE(program->started()) << program->error();
        return program;
    }
    fs::path output() const { return home() / "output.txt"; }
    // A display of its own (Xvfb, not resetting when its last client leaves); its name
    // (":N") in `name`, empty when it did not start.
    std::unique_ptr<ChildProcess> privateDisplay(std::string& name) {
        name.clear();
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
        auto server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "800x800x24", "-nolisten", "tcp",
                                     "-noreset"},
            home() / "xvfb.txt", std::vector<std::string>{}, pipeFds[1]);
        ::close(pipeFds[1]);
        if (!server->started()) {
            ::close(pipeFds[0]);
            return server;
        }
        // The display's number comes once the server listens (end of file if it ends first;
        // a minute's limit as a guard against a hang).
        std::string number;
        char c = 0;
        pollfd ready{pipeFds[0], POLLIN, 0};
        while (::poll(&ready, 1, 60'000) == 1 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (!number.empty()) name = ":" + number;
        return server;
    }
    // The program in its window on a display of its own (the test skipped without Xvfb).
    void startOnPrivateDisplay(std::unique_ptr<ChildProcess>& server, std::unique_ptr<ChildProcess>& program) {
        std::string display;
        server = privateDisplay(display);
        if (!server->started()) GTEST_SKIP() << "no Xvfb: " << server->error();
        ASSERT_FALSE(display.empty()) << "Xvfb gave no display number:\n" << server->output();
        program = startProgram(display);
        ASSERT_TRUE(program->started());
        ASSERT_NE(windowOf(*program, display), 0u) << "the program showed no window:\n" << program->output();
    }
    // The home's stored defaults still read.
    void expectDefaultsIntact() {
        const auto defaults =
            fnd::AppPaths::readFile(home() / "app" / "Library" / "Preferences" / "com.korvena.selfservice.json");
        ASSERT_TRUE(defaults);
        EXPECT_TRUE(fnd::parseJson(*defaults));
    }
    // The program's window, waited for on the display's events (and given up when the
    // program ends first).
    static unsigned long windowOf(ChildProcess& program, const std::string& displayName = {}) {
        return kvntest::XDriver::waitForWindowOfProcess(program.pid(), 120, program.endedDescriptor(), displayName);
    }
};

TEST_F(WindowLifeTest, TheWindowIsClassedAsTheAppAndClosingItTerminatesTheAppWithStatusZero) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display) << "the suite runs under xvfb-run";
    const auto program = startProgram(display);
    ASSERT_TRUE(program->started());
    const unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u) << "the program showed no window:\n" << program->output();
    kvntest::XDriver x(window, 1);
    // The class a desktop groups the window by and finds its icon with.
    EXPECT_EQ(x.windowClass(), "korvena/Korvena");
    x.requestClose();

    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status) << "the program did not end after its window was closed:\n" << program->output();
    EXPECT_EQ(ChildProcess::describe(*status), "exit code 0") << program->output();
    const auto printed = program->output();
    EXPECT_NE(printed.find("the window was closed; the app has terminated"), std::string::npos) << printed;
}

// A display of its own, killed under the running app.
TEST_F(WindowLifeTest, ADisplayThatGoesAwayEndsTheAppAsATermination) {
    std::unique_ptr<ChildProcess> server, program;
    ASSERT_NO_FATAL_FAILURE(startOnPrivateDisplay(server, program));
    if (IsSkipped()) return;
    server->kill();

    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status) << "the program did not end when its display went away:\n" << program->output();
    EXPECT_EQ(ChildProcess::describe(*status), "exit code 0") << program->output();
    const auto printed = program->output();
    EXPECT_NE(printed.find("the connection to the display was lost"), std::string::npos) << printed;
    expectDefaultsIntact();
}

// A display that stops answering (a frozen link; here the server is stopped) while the app
// runs: SIGTERM still ends the app through its orderly stop, the display given up at its
// bound rather than waited for until the grace time cuts the stop short, and the status
// says the signal ended it.
TEST_F(WindowLifeTest, AStopWhileTheDisplayDoesNotAnswerGivesTheDisplayUp) {
    std::unique_ptr<ChildProcess> server, program;
    ASSERT_NO_FATAL_FAILURE(startOnPrivateDisplay(server, program));
    if (IsSkipped()) return;
    ASSERT_TRUE(server->signal(SIGSTOP));
    ASSERT_TRUE(program->signal(SIGTERM));

    const auto status = program->waitForExit(60);
    server->kill();
    ASSERT_TRUE(status) << "the program did not end after SIGTERM:\n" << program->output();
    EXPECT_EQ(ChildProcess::describe(*status), "exit code " + std::to_string(128 + SIGTERM)) << program->output();
    const auto printed = program->output();
    EXPECT_NE(printed.find("the display did not answer the stop; it is given up"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("stopped by signal"), std::string::npos) << "cut short by the grace time:\n" << printed;
    expectDefaultsIntact();
}

// A display over a slow link (50 ms each way here) answers all along, however slowly:
// opening it takes longer than the bound on silence (two seconds here), and it is not
// given up as one that says nothing. The window opens on it.
TEST_F(WindowLifeTest, ADisplayOverASlowLinkIsWaitedForAsLongAsItAnswers) {
    std::string display;
    const auto server = privateDisplay(display);
    if (!server->started()) GTEST_SKIP() << "no Xvfb: " << server->error();
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display number:\n" << server->output();
    kvntest::FakeDisplayServer link("/tmp/.X11-unix/X" + display.substr(1), 0.05);
    ASSERT_TRUE(link.listening());
    const auto program = startProgram(link.displayName(), {"WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=2"});
    ASSERT_TRUE(program->started());
    const bool opened = program->waitForOutput("korvena: the app is in its window", 300);
    program->signal(SIGTERM);
    program->waitForExit(60);
    const auto printed = program->output();
    EXPECT_TRUE(opened) << printed;
    EXPECT_EQ(printed.find("cannot open the window"), std::string::npos) << printed;
}

}  // namespace
