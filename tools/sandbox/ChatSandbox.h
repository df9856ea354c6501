#pragma once
// The chat part of the sandbox: a temporary Prosody (ChatServer) with the
// customer-service account and the fixture subscribers' accounts, and the responder
// (ChatResponder) logged in as the service account, having left each subscriber its
// greeting. Started by the korvena-sandbox program (--chat) and by the end-to-end tests.
//
// Settings read: "IMDomain" (default "korvena.chat"), "IMCustomerServiceAccount",
// "IMCustomerServicePassword" (the responder's), "IMSharedPassword" (the subscribers').

#include "platform/foundation/Json.h"
#include "sandbox/ChatResponder.h"
#include "sandbox/ChatServer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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
    ChatResponder* responder() { return responder_.get(); }

    // The app's settings that point at this server: "IMDomain", "IMHost", "IMPort",
    // "IMTrustedCertificate", "IMUploadService", "IMUploadBase".
    fnd::Json appSettings() const;

private:
    Options options_;
    ChatServer server_;
    std::unique_ptr<ChatResponder> responder_;
};

}  // namespace sandbox
