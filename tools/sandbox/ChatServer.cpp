/*
 * Sets up and runs a throwaway Prosody server. start() makes a temporary folder, a certificate
 * through openssl and two free loopback ports, then writes the configuration. launch() then spawns
 * Prosody through run() and spawn() and polls until both ports accept connections. restart()
 * reuses the folder and ports by calling launch() again. stop(), kill(), reapIfEnded() and a
 * failed launch set pid_ back to -1, which the other methods check to tell whether the server
 * runs. Account and session commands are prosodyctl runs against the same configuration file, with
 * their output appended to prosodyctl.log.
 */
#include "sandbox/ChatServer.h"

#include "platform/foundation/AppLog.h"
#include "sandbox/ProcessGroup.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

// Handed to spawnInGroup so each child gets this process's environment.
extern char** environ;

namespace sandbox {

namespace {

// The kernel's range of ports for outgoing connections ("32768 60999" by default).
std::pair<int, int> ephemeralRange() {
    std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    // Falls back to the kernel's default when the file is unreadable or holds an impossible range,
    // such as "0 0" or a high end above 65535.
    if (file >> low >> high && low > 0 && high >= low && high <= 65535) return {low, high};
    return {32768, 60999};
}

// True when a loopback bind succeeds; the socket is closed at once, so the port is free again for
// Prosody to take.
bool bindable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The last `lines` lines of a file, each kept whole.
std::string tailOf(const std::filesystem::path& path, std::size_t lines) {
    std::ifstream file(path);
    std::deque<std::string> kept;
    // The deque never holds more than `lines` lines, dropping the oldest first; a missing file or
    // `lines` of 0 gives an empty string.
    for (std::string line; std::getline(file, line);) {
        kept.push_back(std::move(line));
        if (kept.size() > lines) kept.pop_front();
    }
    std::string text;
    for (const auto& line : kept) text += line + "\n";
    return text;
}

// Unlike bindable(), this tests whether something accepts on the port: a connect to loopback with
// no listener is refused at once.
bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Starts a program (see ProcessGroup.h) with /dev/null or the read end `input` as its
// input and its output and errors appended to `log`; its pid, -1 when it could not start.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& log, int input) {
    // A name that programPath cannot resolve is passed on as given.
    const std::string program = process::programPath(args.front()).value_or(args.front());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Opened for appending, so start.log gathers the openssl output and that of every launch in
    // turn.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = out >= 0 && in >= 0 ? process::spawnInGroup(program.c_str(), argv.data(), environ, in, out) : -1;
    if (out >= 0) ::close(out);
    // Only a descriptor opened here is closed; the caller's pipe end is closed by run().
    if (in >= 0 && in != input) ::close(in);
    return pid;
}

// Runs a program with its output to `log` and `input` on its standard input; the exit
// code, -1 when it could not run or did not end within two minutes (it is then killed).
// With `background`, the program's pid goes there and it is left running.
int run(const std::vector<std::string>& args, const std::filesystem::path& log, pid_t* background = nullptr,
        const std::string& input = {}) {
    int pipeFds[2] = {-1, -1};
    // Without input no pipe is made, so pipeFds[0] stays -1 and spawn() gives the program
    // /dev/null.
    if (!input.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn(args, log, pipeFds[0]);
    if (!input.empty()) {
        ::close(pipeFds[0]);
        // Small enough for the pipe's buffer: written whole before the program reads.
        if (pid > 0 && ::write(pipeFds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            fnd::AppLog::log("chat server: could not hand the program its input");
        ::close(pipeFds[1]);
    }
    // Checked after the pipe is closed, so a failed spawn leaves no descriptor open.
    if (pid < 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    // The group is ended either way; a program killed by a signal or past its two minutes gives
    // -1, not an exit code.
    const bool ended = process::endsWithin(pid, 120);
    const int status = process::endGroup(pid);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

ChatServer::ChatServer() : ChatServer(Options{}) {}

ChatServer::ChatServer(Options options) : options_(std::move(options)) {}

// Prosody is stopped first, so nothing is still writing into the folder while it is removed.
ChatServer::~ChatServer() {
    stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// With the default range 32768 to 60999, 32768 - 20000 = 12768 leaves room, so ports come from
// 20000 to 32767. With a low end of 20500 only 500 would be left, so ports come from 61000 to
// 65535.
int ChatServer::freePort() {
    // Below the ephemeral range when there is room there (there is by default), else above it.
    const auto [low, high] = ephemeralRange();
    constexpr int kFloor = 20000;
    const auto [first, last] = low - kFloor >= 1000 ? std::pair{kFloor, low - 1} : std::pair{high + 1, 65535};
    if (last < first) return 0;
    // Servers of several test processes at once: each starts at a place of its own.
    static std::mt19937 generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    const int span = last - first + 1;
    const int start = static_cast<int>(generator() % static_cast<unsigned>(span));
    for (int i = 0; i < span; ++i) {
        // The scan wraps around once: with a span of 12768 and a start of 12000 it tries 32000 to
        // 32767, then 20000 onward, so each port is tried once.
        const int port = first + (start + i) % span;
        if (bindable(port)) return port;
    }
    return 0;
}

std::string ChatServer::logTail(std::size_t lines) const {
    if (folder_.empty()) return {};
    return "prosody.log:\n" + tailOf(folder_ / "prosody.log", lines) + "start.log:\n" + tailOf(folder_ / "start.log", lines);
}

bool ChatServer::available() {
    // Only these two directories are looked at, not PATH.
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        if (::access((std::string(dir) + "/prosody").c_str(), X_OK) == 0) return true;
    return false;
}

std::optional<std::string> ChatServer::start() {
    // A running server makes start() do nothing.
    if (pid_ > 0) return std::nullopt;
    if (!available()) return "prosody is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "korvena-chat-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of `pattern` in place, so `pattern` then holds the real folder
    // name.
    if (!::mkdtemp(pattern.data())) return "cannot make a temporary folder";
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "data");
    const auto log = folder_ / "start.log";

    // A throwaway certificate for the domain.
    if (run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (folder_ / "key.pem").string(),
             "-out", certificate().string(), "-days", "2", "-subj", "/CN=" + options_.domain, "-addext",
             "subjectAltName=DNS:" + options_.domain + ",DNS:" + uploadService()},
            log) != 0)
        return "openssl could not make the certificate";

    clientPort_ = freePort();
    httpPort_ = freePort();
    while (httpPort_ == clientPort_ && clientPort_ != 0) httpPort_ = freePort();
    if (clientPort_ == 0 || httpPort_ == 0) return "no free port outside the ephemeral range";
    std::ofstream config(configFile());
    // c2s_require_encryption makes clients use TLS with the throwaway certificate.
    // min_seconds_between_registrations = 0 allows in-band registrations one right after another.
    config << "daemonize = false\n"
           << "run_as_root = true\n"
           << "pidfile = " << quoted(folder_ / "prosody.pid") << "\n"
           << "data_path = " << quoted(folder_ / "data") << "\n"
           << "certificates = " << quoted(folder_) << "\n"
           << "interfaces = { \"127.0.0.1\" }\n"
           << "local_interfaces = { \"127.0.0.1\" }\n"
           << "c2s_ports = { " << clientPort_ << " }\n"
           << "c2s_direct_tls_ports = { }\nlegacy_ssl_ports = { }\n"
           << "s2s_ports = { }\n"
           << "http_ports = { " << httpPort_ << " }\n"
           << "http_interfaces = { \"127.0.0.1\" }\n"
           << "https_ports = { }\n"
           << "log = { { levels = { min = \"" << (options_.logStanzas ? "debug" : "info") << "\" }, to = \"file\", filename = " << quoted(folder_ / "prosody.log")
           << " } }\n"
           << "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\", \"register\", "
              "\"offline\", \"posix\", \"http\", \"admin_shell\" }\n"
           << "modules_disabled = { \"s2s\" }\n"
           << "allow_registration = true\n"
           << "min_seconds_between_registrations = 0\n"
           << "c2s_require_encryption = true\n"
           << "authentication = \"internal_hashed\"\n"
           << "storage = \"internal\"\n"
           << "VirtualHost \"" << options_.domain << "\"\n"
           << "  ssl = { certificate = " << quoted(certificate()) << "; key = " << quoted(folder_ / "key.pem")
           << " }\n"
           << "Component \"" << uploadService() << "\" \"http_file_share\"\n"
           << "  ssl = { certificate = " << quoted(certificate()) << "; key = " << quoted(folder_ / "key.pem")
           << " }\n"
           << "  http_host = \"127.0.0.1\"\n"
           << "  http_external_url = \"" << uploadBase() << "/\"\n"
           << "  http_file_share_size_limit = 10485760\n";
    // Closed, and so flushed, before Prosody reads the file.
    config.close();
    return launch();
}

std::optional<std::string> ChatServer::launch() {
    const auto log = folder_ / "start.log";
    pid_t pid = -1;
    // With a pid to fill, run() leaves Prosody running and returns 0 unless it could not be
    // spawned.
    if (run({"prosody", "-F", "--config", configFile().string()}, log, &pid) != 0) return "cannot start prosody";
    pid_ = pid;
    // Ready once both ports accept connections; looked at every 20 ms, at once when
    // Prosody ends, for a minute at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(listening(clientPort_) && listening(httpPort_))) {
        // The 20 ms wait for Prosody to end also spaces out the connection checks.
        if (process::endsWithin(pid_, 0.02)) {
            // Prosody ended during start: its group is ended and reaped, and the folder and ports
            // are kept for restart().
            process::endGroup(pid_);
            pid_ = -1;
            return "prosody stopped at start\n" + logTail();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            return "prosody did not start listening on ports " + std::to_string(clientPort_) + " and " +
                   std::to_string(httpPort_) + "\n" + logTail();
        }
    }
    return std::nullopt;
}

void ChatServer::stop() {
    if (pid_ <= 0) return;
    // Signals the whole group (negative pid); if that fails, only the process itself.
    if (::kill(-pid_, SIGTERM) != 0) ::kill(pid_, SIGTERM);
    // Up to five seconds to shut down cleanly before endGroup ends whatever is left.
    process::endsWithin(pid_, 5);
    process::endGroup(pid_);
    pid_ = -1;
}

bool ChatServer::kill() {
    if (pid_ <= 0) return false;
    // pid_ is cleared but folder_ and the ports are kept, which is what restart() needs.
    process::endGroup(pid_);
    pid_ = -1;
    return true;
}

bool ChatServer::reapIfEnded() {
    int status = 0;
    // WNOHANG makes this a check, not a wait: waitpid returns 0 while Prosody still runs.
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
}

std::optional<std::string> ChatServer::restart() {
    if (pid_ > 0) return std::nullopt;
    // restart() needs the folder and ports of an earlier start().
    if (folder_.empty() || clientPort_ == 0) return "the server was never started";
    return launch();
}

// Only Prosody's own process is stopped, not its group.
bool ChatServer::suspend() const { return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }

bool ChatServer::resume() const { return pid_ > 0 && ::kill(pid_, SIGCONT) == 0; }

bool ChatServer::prosodyctl(const std::string& command, const std::string& argument) const {
    return run({"prosodyctl", "--config", configFile().string(), command, argument}, folder_ / "prosodyctl.log") == 0;
}

bool ChatServer::addUser(const std::string& name, const std::string& password) const {
    // prosodyctl adduser asks for the password and then for it again, so both answers go down the
    // pipe.
    const std::string twice = password + "\n" + password + "\n";
    return run({"prosodyctl", "--config", configFile().string(), "adduser", name + "@" + options_.domain},
               folder_ / "prosodyctl.log", nullptr, twice) == 0;
}

bool ChatServer::deleteUser(const std::string& name) const {
    // The full address name@domain is what the admin shell's commands take.
    return adminShell({"user", "delete", name + "@" + options_.domain});
}

bool ChatServer::closeSessions(const std::string& name) const {
    return adminShell({"c2s", "close", name + "@" + options_.domain});
}

bool ChatServer::adminShell(const std::vector<std::string>& command) const {
    std::vector<std::string> args = {"prosodyctl", "--config", configFile().string(), "shell"};
    // The command's words go after "shell" as separate arguments, e.g. "user delete name@domain".
    args.insert(args.end(), command.begin(), command.end());
    return run(args, folder_ / "prosodyctl.log") == 0;
}

}  // namespace sandbox
