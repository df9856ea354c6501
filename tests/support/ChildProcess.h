#pragma once
// A program a test starts, ended with the test: it runs in a process group of its own
// (killed whole, SIGKILL, and the program reaped when the guard goes, on every path,
// failed assertions included), dies with the test program's thread that started it,
// reads /dev/null and writes its standard output and error into a file, never into
// the test's own output (which ctest reads until every writer has gone), and inherits
// no other descriptor of the test. Waits wait on the events themselves (the program's
// end through its process descriptor, a file's arrival through inotify, a descriptor
// the caller names), with a time limit only as a guard against a hang.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvntest {

class ChildProcess {
public:
    // Starts `args` (the program, a path or a name looked up on PATH, and its
    // arguments), its standard output and error into `output` (made or emptied; empty:
    // a temporary file of the guard's own, removed with it), with `environment`
    // ("NAME=value" entries) set over the test's own, and `passDescriptor` (when not -1)
    // handed to it as its descriptor 3 (e.g. Xvfb's -displayfd 3).
    explicit ChildProcess(const std::vector<std::string>& args, std::filesystem::path output = {},
                          const std::vector<std::string>& environment = {}, int passDescriptor = -1);
    ~ChildProcess();  // kills the process group and reaps the program
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Why the program could not start (empty when it started).
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Readable once the program has ended, for waits that also watch other events;
    // -1 when it never started.
    int endedDescriptor() const { return pidfd_; }
    // Whether the program has ended (it is then reaped, its group killed).
    bool ended();

    // The program's wait status once it has ended within `seconds`; none while it still
    // runs after them. Once it has ended, what is left of its group is killed.
    std::optional<int> waitForExit(double seconds);
    // Signals the program alone; true when sent.
    bool signal(int number) const;
    // Kills the whole group now and reaps the program; its wait status.
    std::optional<int> kill();

    // Waits until `condition` holds, re-checking it whenever `wake` (a descriptor the
    // caller's event source makes readable: a pipe, an eventfd, inotify; drained here)
    // turns readable, and once more when the program ends. True when it came to hold.
    bool waitFor(const std::function<bool()>& condition, int wake, double seconds);
    // Waits until `file` is a regular file (or the program has ended): inotify on the
    // nearest folder of its path that exists. True when it is there.
    bool waitForFile(const std::filesystem::path& file, double seconds);
    // Waits until the program's output holds `text` (or the program has ended): inotify
    // on the output file. True when it does.
    bool waitForOutput(const std::string& text, double seconds);

    const std::filesystem::path& outputPath() const { return output_; }
    // What the program has written so far.
    std::string output() const;

    // "exit code N" or "signal N (name)" for a wait status, for failure messages.
    static std::string describe(int status);

private:
    void reap(int status);

    std::filesystem::path output_;
    bool ownOutput_ = false;
    std::string error_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

}  // namespace kvntest
