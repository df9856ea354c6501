/*
 * Runs a program for a test in a process group made by process::spawnInGroup, with standard input
 * from /dev/null and its output in a file, and learns through a close-on-exec pipe whether the
 * exec itself failed. A process descriptor from pidfd_open lets waitFor poll for the program's end
 * beside an optional wake descriptor, up to a deadline; waitForExit, waitForFile and waitForOutput
 * are each one waitFor call with a condition of their own. ended() and kill() both hand what
 * process::endGroup returns to reap(), which stores it as the status and closes the process
 * descriptor; after that signal() sends nothing and kill() returns the stored status. The
 * destructor kills, then removes an output file it made itself.
 */
#include "support/ChildProcess.h"

#include "sandbox/ProcessGroup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The environment the test runs with, walked by environmentWith.
extern char** environ;

namespace kvntest {

namespace fs = std::filesystem;
namespace process = sandbox::process;

namespace {

// The test's environment with `overrides` ("NAME=value") set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its '=', so an override "HOME=/x" replaces "HOME=/root" but not
        // "HOMEDIR=/y"; an entry with no '=' gets an empty name, which every override starts with,
        // so it is dropped whenever any override is given.
        const auto name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& override : overrides) replaced = replaced || override.rfind(name, 0) == 0;
        if (!replaced) entries.emplace_back(text);
    }
    // Overrides go after the kept entries, in the order given.
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The pointers point into the buffers of `texts`, which must stay alive and unchanged while they
// are used; the closing null ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped to 0 once the deadline has passed, and to 1e9 ms so the count fits poll's int
    // timeout; e.g. 2.5 s left gives 2500.
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1'000'000'000));
}

// E.g. 0.25 gives now plus 250 ms; anything finer than the clock's tick is truncated.
std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, fs::path output,
                           const std::vector<std::string>& environment, int passDescriptor)
    : output_(std::move(output)) {
    // Every failure below leaves pid_ at -1 and a message in error_, so started() is false.
    if (args.empty()) {
        error_ = "no program given";
        return;
    }
    const auto program = process::programPath(args[0]);
    if (!program) {
        error_ = args[0] + " is not on PATH";
        return;
    }
    if (output_.empty()) {
        // mkstemp only makes a unique name; its descriptor is closed and the file reopened below,
        // and the guard removes the file only when mkstemp succeeded.
        std::string pattern = (fs::temp_directory_path() / "kvn-child-XXXXXX").string();
        const int made = ::mkstemp(pattern.data());
        if (made >= 0) ::close(made);
        output_ = pattern;
        ownOutput_ = made >= 0;
    }
    // O_TRUNC empties an output file left from before; a new one gets mode 0600.
    const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The write end goes to the child and, being close-on-exec, closes on a successful exec, so
    // the read below then ends with no bytes; a whole int read from it is taken as the exec's
    // errno.
    int report[2] = {-1, -1};
    if (out < 0 || in < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        error_ = "cannot open " + output_.string() + ": " + std::strerror(errno);
        for (const int fd : {out, in, report[0], report[1]})
            if (fd >= 0) ::close(fd);
        return;
    }
    // Copied because pointers() needs writable buffers and `args` is const.
    auto arguments = args;
    auto argv = pointers(arguments);
    auto variables = environmentWith(environment);
    auto envp = pointers(variables);
    const pid_t pid =
        process::spawnInGroup(program->c_str(), argv.data(), envp.data(), in, out, passDescriptor, report[1]);
    // Saved at once, before the closes can change errno; the parent's write end must close too, or
    // the read below would never see end of file.
    const int forkError = errno;
    ::close(report[1]);
    ::close(in);
    ::close(out);
    if (pid < 0) {
        ::close(report[0]);
        error_ = std::string("cannot fork: ") + std::strerror(forkError);
        return;
    }
    int execError = 0;
    ssize_t got = 0;
    // Retried when a signal interrupts it.
    do got = ::read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Exec failed: the child is reaped here, and pid_ stays -1, so the destructor's kill() returns
    // early.
    if (got == sizeof execError) {
        ::waitpid(pid, nullptr, 0);
        error_ = "cannot run " + *program + ": " + std::strerror(execError);
        return;
    }
    pid_ = pid;
    // -1 when pidfd_open fails; poll skips a negative descriptor, so waits then end by their
    // condition, a wake or the deadline.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::~ChildProcess() {
    // Does nothing when the program never started or is already reaped.
    kill();
    if (pidfd_ >= 0) ::close(pidfd_);
    if (ownOutput_) {
        std::error_code ignored;
        // Errors are ignored, so removal never throws from the destructor.
        fs::remove(output_, ignored);
    }
}

void ChildProcess::reap(int status) {
    status_ = status;
    // Closed once the program is gone; -1 makes later polls skip it.
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
}

bool ChildProcess::ended() {
    if (status_) return true;
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // Seen without reaping, so the group id still names the group while it is killed.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_)
        return false;
    // si_pid is checked because WNOHANG returns success with the zeroed info when nothing has
    // ended yet; what process::endGroup returns is kept as the wait status.
    reap(process::endGroup(pid_));
    return true;
}

std::optional<int> ChildProcess::waitForExit(double seconds) {
    // A condition that never holds, so the wait ends only when the program ends or the time is up.
    waitFor([] { return false; }, -1, seconds);
    return ended() ? status_ : std::nullopt;
}

bool ChildProcess::waitFor(const std::function<bool()>& condition, int wake, double seconds) {
    const auto deadline = after(seconds);
    for (;;) {
        // Checked before ended() and once more after it, so output written just before the end
        // still counts.
        if (condition()) return true;
        if (ended()) return condition();
        const int wait = millisecondsUntil(deadline);
        // The condition was just checked at the loop's top, so false here is final.
        if (wait == 0) return false;
        pollfd fds[2] = {{pidfd_, POLLIN, 0}, {wake, POLLIN, 0}};
        // With no wake descriptor only the process descriptor is polled; any poll failure other
        // than EINTR ends the wait with a last look at the condition.
        if (::poll(fds, wake >= 0 ? 2 : 1, wait) < 0 && errno != EINTR) return condition();
        // Drained so a level-triggered descriptor does not wake poll again at once; one read
        // resets an eventfd and takes pending inotify events.
        if (fds[1].revents & POLLIN) {
            char buffer[4096];
            [[maybe_unused]] const auto drained = ::read(wake, buffer, sizeof buffer);
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            wake = -1;  // the source has gone: only the program's end and the limit are left
        }
    }
}

bool ChildProcess::waitForFile(const fs::path& file, double seconds) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto there = [&] {
        // A watch on the nearest folder that exists (again after each event: a folder
        // on the way may have been made), then a look.
        for (fs::path dir = file.parent_path(); watch >= 0 && !dir.empty(); dir = dir.parent_path()) {
            // The walk stops at the deepest folder that exists; adding a watch again on a folder
            // already watched adds no second one.
            if (::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0) break;
            // The root's parent is itself, so the walk would not end without this; a relative path
            // ends instead when its parent becomes empty.
            if (dir == dir.root_path()) break;
        }
        std::error_code ignored;
        // False on any error, such as a missing folder.
        return fs::is_regular_file(file, ignored);
    };
    const bool found = waitFor(there, watch, seconds);
    if (watch >= 0) ::close(watch);
    return found;
}

bool ChildProcess::waitForOutput(const std::string& text, double seconds) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The file exists here, as the constructor created it; without inotify the text is looked for
    // only at the start and at the program's end.
    if (watch >= 0) ::inotify_add_watch(watch, output_.c_str(), IN_MODIFY);
    // The whole file is read again on each wake.
    const bool found = waitFor([&] { return output().find(text) != std::string::npos; }, watch, seconds);
    if (watch >= 0) ::close(watch);
    return found;
}

// Sends to the program's pid alone, not its group, and only while unreaped, when that pid still
// names the program.
bool ChildProcess::signal(int number) const { return pid_ > 0 && !status_ && ::kill(pid_, number) == 0; }

std::optional<int> ChildProcess::kill() {
    if (pid_ <= 0) return std::nullopt;
    // Already reaped: the stored status, with no second endGroup.
    if (status_) return status_;
    reap(process::endGroup(pid_));
    return status_;
}

std::string ChildProcess::output() const {
    // Reread from the file on each call; a missing file gives an empty string.
    std::ifstream in(output_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ChildProcess::describe(int status) {
    // E.g. status 256 gives "exit code 1".
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    // Any other status, such as a stopped one, is given as its raw number.
    return "wait status " + std::to_string(status);
}

}  // namespace kvntest
