// own_display PROGRAM [ARGUMENTS...]: runs PROGRAM (a test suite) on an X server of its
// own, so no other program's window can cover the suite's windows, take its pointer and
// key input, or take its clipboard.
//
// The server is a virtual one (Xvfb, 1280x1024 at 24 bits, not starting over when its
// last client leaves, local connections only) on a display number it picks itself
// (-displayfd: no race with other servers starting beside it). PROGRAM runs with DISPLAY
// naming it (and no Wayland display); its exit status, or the signal that ended it, is
// this program's own. The server ends on every path: PROGRAM's end, a signal sent here
// (passed on to PROGRAM first), and this program being killed outright (as ctest's time
// limit does: the server and PROGRAM then get their end from the kernel).

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kForwarded[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Guards against a hang: the server's start, and its end once asked to end.
constexpr int kStartLimitMs = 60'000;
constexpr int kEndLimitSeconds = 10;

void say(const std::string& line) {
    const std::string text = "own_display: " + line + "\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

// In a child just forked: `signal` comes when this program ends, also when it is killed
// (checked after the setting: it may have ended before). Unblocks what the parent blocks.
void childOfThisProgram(pid_t parent, int signal) {
    ::prctl(PR_SET_PDEATHSIG, signal);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// `from` as descriptor `to` in a child, inherited through exec.
void moveTo(int from, int to) {
    if (from == to) {
        ::fcntl(to, F_SETFD, 0);
    } else {
        ::dup2(from, to);
    }
}

[[noreturn]] void exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    say("cannot start " + args[0] + ": " + std::strerror(errno));
    ::_exit(127);
}

// Starts the server, its display number on `numberOut` and its words into `log`.
pid_t startServer(pid_t self, int numberOut, int log) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    childOfThisProgram(self, SIGTERM);  // SIGTERM: the server removes its socket and lock
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    moveTo(null, STDIN_FILENO);
    moveTo(log, STDOUT_FILENO);
    moveTo(log, STDERR_FILENO);
    moveTo(numberOut, 3);
    exec({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp"});
}

// The display number the server writes once it listens; empty when it ended first or
// did not write it in time.
std::string displayNumber(int numberIn) {
    std::string number;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
        if (elapsed >= kStartLimitMs) return {};
        pollfd ready{numberIn, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(kStartLimitMs - elapsed));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return {};
        char c = 0;
        const ssize_t got = ::read(numberIn, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return {};
        if (c == '\n') return number;
        if (c < '0' || c > '9') return {};
        number += c;
    }
}

std::string logText(int log) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::pread(log, buffer, sizeof buffer, off_t(text.size()))) > 0) text.append(buffer, size_t(got));
    return text;
}

// Ends the server (SIGTERM, then SIGKILL when it has not ended within the limit) and
// reaps it. SIGCHLD is blocked here, so it is waited for with sigtimedwait.
void endServer(pid_t server) {
    ::kill(server, SIGTERM);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const std::time_t deadline = std::time(nullptr) + kEndLimitSeconds;
    while (::waitpid(server, nullptr, WNOHANG) == 0) {
        const std::time_t left = deadline - std::time(nullptr);
        const timespec wait{left > 0 ? left : 0, 0};
        if (left <= 0 || (::sigtimedwait(&child, nullptr, &wait) < 0 && errno == EAGAIN)) {
            say("the X server did not end when asked; killing it");
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            return;
        }
    }
}

// This program ends as the suite did: with its exit code, or by its signal (no second
// core file for it).
[[noreturn]] void endAs(int status) {
    if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        say("usage: own_display PROGRAM [ARGUMENTS...]");
        return 2;
    }
    const std::vector<std::string> program(argv + 1, argv + argc);
    const pid_t self = ::getpid();

    // Children's ends and the signals passed on arrive through sigwaitinfo.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGCHLD);
    for (const int signal : kForwarded) sigaddset(&handled, signal);
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);

    int numberPipe[2];
    const int log = ::memfd_create("xvfb-output", MFD_CLOEXEC);
    if (log < 0 || ::pipe2(numberPipe, O_CLOEXEC) != 0) {
        say(std::string("cannot prepare the X server: ") + std::strerror(errno));
        return 1;
    }
    const pid_t server = startServer(self, numberPipe[1], log);
    ::close(numberPipe[1]);
    if (server < 0) {
        say(std::string("cannot start the X server: ") + std::strerror(errno));
        return 1;
    }
    const std::string number = displayNumber(numberPipe[0]);
    ::close(numberPipe[0]);
    if (number.empty()) {
        endServer(server);
        say("the X server (Xvfb) gave no display; it said:\n" + logText(log));
        return 1;
    }

    const pid_t child = ::fork();
    if (child == 0) {
        childOfThisProgram(self, SIGKILL);
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        exec(program);
    }
    if (child < 0) {
        say(std::string("cannot start ") + program[0] + ": " + std::strerror(errno));
        endServer(server);
        return 1;
    }

    int status = 0;
    bool serverEnded = false;
    for (;;) {
        siginfo_t info{};
        if (::sigwaitinfo(&handled, &info) < 0) continue;
        if (info.si_signo != SIGCHLD) {
            ::kill(child, info.si_signo);
            continue;
        }
        if (!serverEnded && ::waitpid(server, nullptr, WNOHANG) == server) {
            serverEnded = true;
            say("the X server ended while " + program[0] + " ran; it said:\n" + logText(log));
        }
        if (::waitpid(child, &status, WNOHANG) == child) break;
    }
    if (!serverEnded) endServer(server);
    endAs(status);
}
