#pragma once
// The chat part of the sandbox: a temporary Prosody (ChatServer) with the
// customer-service account and the fixture subscribers' accounts, and the responder
// (ChatResponder) logged in as the service account, having left each subscriber its
// greeting. Started by the korvena-sandbox program (--chat) and by the end-to-end tests.
//
// A server that ends by itself (a crash) is started again at once, on the same ports
// with the same accounts, and the responder logs in again; a watcher thread waits on
// the server's process for that.
//
// Settings read: "IMDomain" (default "korvena.chat"), "IMCustomerServiceAccount",
// "IMCustomerServicePassword" (the responder's), "IMSharedPassword" (the subscribers').

#include "platform/foundation/Json.h"
#include "sandbox/ChatResponder.h"
#include "sandbox/ChatServer.h"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
class Settings;
}

namespace sandbox {

class ChatSandbox {
public:
    struct Options {
        std::string domain = "korvena.chat";
        std::string serviceAccount;
        std::string servicePassword;
        std::string sharedPassword;
        std::vector<std::string> subscribers;  // login numbers, each an account with the greeting
        fnd::Json script;                       // the responder's fixture
        bool serverLogsStanzas = false;         // see ChatServer::Options::logStanzas
    };

    // From the settings and the fixture folder (accounts.json, chat-responder.json);
    // none (and `error`) when a setting or fixture is missing.
    static std::optional<Options> optionsFrom(const fnd::Settings& settings, const std::filesystem::path& fixtureDir,
                                              std::string* error = nullptr);

    explicit ChatSandbox(Options options);
    ~ChatSandbox();

    std::optional<std::string> start();
    void stop();

    ChatServer& server() { return server_; }
    ChatResponder* responder();

    // How many times the server was started again after it ended by itself; waits up to
    // `seconds` until there have been at least `count`.
    std::size_t restarts() const;
    bool waitForRestarts(std::size_t count, double seconds) const;

    // The app's settings that point at this server: "IMDomain", "IMHost", "IMPort",
    // "IMTrustedCertificate", "IMUploadService", "IMUploadBase".
    fnd::Json appSettings() const;

    // A server that keeps ending is started again at most this many times.
    static constexpr std::size_t kMaxRestarts = 20;

private:
    std::optional<std::string> startResponder();  // with mutex_ held
    void watch();
    void stopWatching();

    Options options_;
    ChatServer server_;
    std::unique_ptr<ChatResponder> responder_;
    // Responders of earlier runs of the server, stopped; kept so a pointer handed out stays good.
    std::vector<std::unique_ptr<ChatResponder>> retired_;
    mutable std::mutex mutex_;  // the server and the responder, between the watcher and the rest
    mutable std::condition_variable restarted_;
    std::size_t restarts_ = 0;
    std::thread watcher_;
    int stopWatcher_ = -1;  // an eventfd
};

}  // namespace sandbox
