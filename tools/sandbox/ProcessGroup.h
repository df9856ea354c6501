#pragma once
// Programs started in a process group of their own, for the sandbox's servers and the
// tests' process guard (header only, so the guard needs no sandbox library): the child
// dies with the thread that started it (PR_SET_PDEATHSIG), takes its input, output and
// errors from the given descriptors and inherits none of the caller's others (a
// caller's output pipe kept open by a forgotten child keeps its reader waiting), and
// the caller's blocked signals are the program's to take again. A group is ended whole.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/close_range.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace sandbox::process {

// `name` as execvp finds it: itself when it holds a slash, else the first executable on PATH.
inline std::optional<std::string> programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Forks and runs `program` (a path) with `argv` and `envp` in a group of its own, `in`
// as its standard input, `out` as its output and errors, and `pass` (when not -1) as
// its descriptor 3. When exec fails, its errno is written to `report` (a close-on-exec
// pipe's write end, or -1). The pid, -1 when it could not fork.
inline pid_t spawnInGroup(const char* program, char* const argv[], char* const envp[], int in, int out,
                          int pass = -1, int report = -1) {
    const pid_t parent = ::getpid();
    // Between fork and exec the child calls only async-signal-safe functions.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        unsigned firstClosed = 3;
        if (pass >= 0) {
            if (report == 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 4);
            if (pass == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(pass, 3);
            firstClosed = 4;
        }
        // Every other descriptor closes with the exec (the report pipe included).
        ::syscall(SYS_close_range, firstClosed, ~0U, CLOSE_RANGE_CLOEXEC);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, argv, envp);
        const int error = errno;
        if (report >= 0) {
            [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
        }
        ::_exit(127);
    }
    if (pid > 0) ::setpgid(pid, pid);  // also here, so the group is there before the first kill
    return pid;
}

// Whether `pid` (a child not yet reaped) ended within `seconds`: its process descriptor
// turns readable. It is not reaped here, so its group id still names its group.
inline bool endsWithin(pid_t pid, double seconds) {
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return true;
    pollfd ended{descriptor, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&ended, 1, static_cast<int>(seconds * 1000));
    while (ready < 0 && errno == EINTR);
    ::close(descriptor);
    return ready == 1;
}

// Kills what is left of `pid`'s group (SIGKILL) and reaps `pid`; its wait status.
inline int endGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case it left the group
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace sandbox::process
