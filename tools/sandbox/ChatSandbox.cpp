/*
 * Builds and supervises the chat sandbox. optionsFrom gathers the account settings, the responder
 * script and the subscriber numbers from the fixtures; start() brings up the chat server, creates
 * the service and subscriber accounts, starts a responder and has it greet the subscribers. A
 * watcher thread waits on the server process and, when it ends by itself, starts the server and a
 * fresh responder again, up to kMaxRestarts times. mutex_ serializes server and responder access
 * between start, stop, the watcher and the accessors, and stop() ends the watcher through an
 * eventfd before killing the server.
 */
#include "sandbox/ChatSandbox.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>

namespace sandbox {

std::optional<ChatSandbox::Options> ChatSandbox::optionsFrom(const fnd::Settings& settings,
                                                             const std::filesystem::path& fixtureDir,
                                                             std::string* error) {
    Options options;
    // An empty IMDomain keeps the default domain of Options.
    if (const auto domain = settings.string("IMDomain"); !domain.empty()) options.domain = domain;
    options.serviceAccount = settings.string("IMCustomerServiceAccount");
    options.servicePassword = settings.string("IMCustomerServicePassword");
    options.sharedPassword = settings.string("IMSharedPassword");
    // Every absent item is collected, e.g. " IMSharedPassword chat-responder.json", so one error
    // names them all.
    std::string missing;
    if (options.serviceAccount.empty()) missing += " IMCustomerServiceAccount";
    if (options.servicePassword.empty()) missing += " IMCustomerServicePassword";
    if (options.sharedPassword.empty()) missing += " IMSharedPassword";
    auto script = ChatResponder::loadScript(fixtureDir.string());
    if (!script) missing += " chat-responder.json";
    if (!missing.empty()) {
        if (error) *error = "the chat sandbox is missing:" + missing;
        return std::nullopt;
    }
    options.script = std::move(*script);
    // accounts.json is optional: if unreadable or malformed there are no subscribers, and only a
    // non-empty string loginRecord.LOGIN_NBR adds one.
    std::ifstream accounts(fixtureDir / "accounts.json");
    const auto fixture = fnd::Json::parse(accounts, nullptr, false);
    if (fixture.is_object() && fixture.contains("accounts") && fixture["accounts"].is_array())
        for (const auto& account : fixture["accounts"]) {
            if (!account.is_object() || !account.contains("loginRecord") || !account["loginRecord"].is_object())
                continue;
            const auto number = account["loginRecord"].value("LOGIN_NBR", fnd::Json());
            if (number.is_string() && !number.get<std::string>().empty())
                options.subscribers.push_back(number.get<std::string>());
        }
    return options;
}

ChatSandbox::ChatSandbox(Options options)
    : options_(std::move(options)), server_(ChatServer::Options{options_.domain, options_.serverLogsStanzas}) {}

ChatSandbox::~ChatSandbox() { stop(); }

std::optional<std::string> ChatSandbox::start() {
    std::unique_lock lock(mutex_);
    if (auto error = server_.start()) return error;
    if (!server_.addUser(options_.serviceAccount, options_.servicePassword))
        return "cannot create the customer-service account";
    // A subscriber account that cannot be created is only logged; the other accounts and the
    // greeting go ahead.
    for (const auto& subscriber : options_.subscribers)
        if (!server_.addUser(subscriber, options_.sharedPassword))
            fnd::AppLog::log("chat sandbox: cannot create the account of a subscriber");
    if (auto error = startResponder()) return error;
    // Runs with mutex_ held, so start() can block for the greeting's wait of up to 10 s.
    responder_->greet(options_.subscribers);
    if (!watcher_.joinable()) {
        // The watcher is started only once; if the eventfd cannot be made, the server goes
        // unwatched.
        stopWatcher_ = ::eventfd(0, EFD_CLOEXEC);
        if (stopWatcher_ >= 0) watcher_ = std::thread([this] { watch(); });
    }
    return std::nullopt;
}

std::optional<std::string> ChatSandbox::startResponder() {
    // The old responder is stopped but kept in retired_, so a pointer handed out by responder()
    // still refers to a live object.
    if (responder_) {
        responder_->stop();
        retired_.push_back(std::move(responder_));
    }
    ChatResponder::Options responder;
    responder.domain = options_.domain;
    // The port, certificate and upload service are read from the running server, so after a
    // restart the new responder follows them.
    responder.port = server_.clientPort();
    responder.account = options_.serviceAccount;
    responder.password = options_.servicePassword;
    responder.trustedCertificate = server_.certificate().string();
    responder.uploadService = server_.uploadService();
    responder.script = options_.script;
    responder_ = std::make_unique<ChatResponder>(std::move(responder));
    return responder_->start();
}

// Waits on the server's process (a pidfd) and on stopWatcher_; a server that ended by
// itself is started again, and its responder with it.
void ChatSandbox::watch() {
    for (;;) {
        pid_t pid = -1;
        {
            std::lock_guard lock(mutex_);
            pid = server_.pid();
        }
        // With no server process the watcher ends.
        if (pid <= 0) return;
        // A pidfd becomes readable when the process exits, so poll wakes on that exit or on
        // stopWatching's eventfd write.
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (process < 0) {
            fnd::AppLog::log("chat sandbox: cannot watch the chat server; it is not restarted should it end");
            return;
        }
        pollfd waits[2] = {{process, POLLIN, 0}, {stopWatcher_, POLLIN, 0}};
        while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
        ::close(process);
        // A stop request wins over a process exit seen in the same wake.
        if (waits[1].revents != 0) return;

        std::lock_guard lock(mutex_);
        if (!server_.reapIfEnded()) continue;  // stopped or started again meanwhile
        if (restarts_ >= kMaxRestarts) {
            fnd::AppLog::log("chat sandbox: the chat server keeps ending; it is left stopped");
            return;
        }
        fnd::AppLog::log("chat sandbox: the chat server ended; starting it again");
        std::optional<std::string> error = server_.restart();
        if (!error) error = startResponder();
        // Counted even when the restart fails, and waitForRestarts is woken either way.
        ++restarts_;
        restarted_.notify_all();
        if (error) {
            fnd::AppLog::log("chat sandbox: the chat server could not be started again: " + *error);
            return;
        }
    }
}

void ChatSandbox::stopWatching() {
    if (stopWatcher_ >= 0) {
        const std::uint64_t one = 1;
        // Writing 1 makes the eventfd readable and wakes the watcher's poll; the join below runs
        // without mutex_, which the watcher takes.
        [[maybe_unused]] const auto written = ::write(stopWatcher_, &one, sizeof one);
    }
    if (watcher_.joinable()) watcher_.join();
    if (stopWatcher_ >= 0) ::close(stopWatcher_);
    stopWatcher_ = -1;
}

void ChatSandbox::stop() {
    stopWatching();
    std::lock_guard lock(mutex_);
    // The server is thrown away with its folder, so nothing it would save on an orderly
    // stop is read again; Prosody's own shutdown, which takes seconds, is not waited for.
    // It goes first: the responder's orderly logout would wait for the server to close its
    // stream, which a server busy with the sessions it held may leave for seconds.
    server_.kill();
    if (responder_) responder_->stop();
}

// The pointer is replaced on a restart, while the old responder, stopped, stays owned by the
// sandbox.
ChatResponder* ChatSandbox::responder() {
    std::lock_guard lock(mutex_);
    return responder_.get();
}

std::size_t ChatSandbox::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

bool ChatSandbox::waitForRestarts(std::size_t count, double seconds) const {
    std::unique_lock lock(mutex_);
    return restarted_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return restarts_ >= count; });
}

fnd::Json ChatSandbox::appSettings() const {
    // What the app needs to reach this server: the host is always loopback, and port, certificate
    // and upload addresses come from the running server.
    return {{"IMDomain", options_.domain},
            {"IMHost", "127.0.0.1"},
            {"IMPort", server_.clientPort()},
            {"IMTrustedCertificate", server_.certificate().string()},
            {"IMUploadService", server_.uploadService()},
            {"IMUploadBase", server_.uploadBase()}};
}

}  // namespace sandbox
