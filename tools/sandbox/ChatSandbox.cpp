#include "sandbox/ChatSandbox.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace sandbox {

std::optional<ChatSandbox::Options> ChatSandbox::optionsFrom(const fnd::Settings& settings,
                                                             const std::filesystem::path& fixtureDir,
                                                             std::string* error) {
    Options options;
    if (const auto domain = settings.string("IMDomain"); !domain.empty()) options.domain = domain;
    options.serviceAccount = settings.string("IMCustomerServiceAccount");
    options.servicePassword = settings.string("IMCustomerServicePassword");
    options.sharedPassword = settings.string("IMSharedPassword");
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
    : options_(std::move(options)), server_(ChatServer::Options{options_.domain}) {}

ChatSandbox::~ChatSandbox() { stop(); }

std::optional<std::string> ChatSandbox::start() {
    if (auto error = server_.start()) return error;
    if (!server_.addUser(options_.serviceAccount, options_.servicePassword))
        return "cannot create the customer-service account";
    for (const auto& subscriber : options_.subscribers)
        if (!server_.addUser(subscriber, options_.sharedPassword))
            fnd::AppLog::log("chat sandbox: cannot create the account of a subscriber");
    ChatResponder::Options responder;
    responder.domain = options_.domain;
    responder.port = server_.clientPort();
    responder.account = options_.serviceAccount;
    responder.password = options_.servicePassword;
    responder.trustedCertificate = server_.certificate().string();
    responder.uploadService = server_.uploadService();
    responder.script = options_.script;
    responder_ = std::make_unique<ChatResponder>(std::move(responder));
    if (auto error = responder_->start()) return error;
    responder_->greet(options_.subscribers);
    return std::nullopt;
}

void ChatSandbox::stop() {
    if (responder_) responder_->stop();
    server_.stop();
}

fnd::Json ChatSandbox::appSettings() const {
    return {{"IMDomain", options_.domain},
            {"IMHost", "127.0.0.1"},
            {"IMPort", server_.clientPort()},
            {"IMTrustedCertificate", server_.certificate().string()},
            {"IMUploadService", server_.uploadService()},
            {"IMUploadBase", server_.uploadBase()}};
}

}  // namespace sandbox
