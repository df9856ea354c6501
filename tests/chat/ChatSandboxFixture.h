#pragma once
// The chat server of the end-to-end suites: a temporary Prosody with the sandbox's
// customer-service responder, and the XMPP client's settings to reach it.

#include "platform/kits/XmppInstantMessagingClient.h"
#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"

#include <string>
#include <vector>

namespace kvntest {

// A started sandbox with the fixture folder's responder script; none (and `error`) when
// the script is missing or the server does not start.
inline sandbox::ChatSandbox* startChatSandbox(const std::string& serviceAccount, const std::string& servicePassword,
                                              const std::string& sharedPassword,
                                              const std::vector<std::string>& subscribers, std::string& error) {
    sandbox::ChatSandbox::Options options;
    options.serviceAccount = serviceAccount;
    options.servicePassword = servicePassword;
    options.sharedPassword = sharedPassword;
    options.subscribers = subscribers;
    auto script = sandbox::ChatResponder::loadScript(sandbox::SandboxServer::defaultFixtureDir().string());
    if (!script) {
        error = "no chat-responder.json";
        return nullptr;
    }
    options.script = std::move(*script);
    auto* started = new sandbox::ChatSandbox(std::move(options));
    if (auto problem = started->start()) {
        error = *problem;
        delete started;
        return nullptr;
    }
    return started;
}

inline kit::XmppInstantMessagingClient::Config chatSandboxConfig(sandbox::ChatSandbox& sandbox) {
    auto& server = sandbox.server();
    kit::XmppInstantMessagingClient::Config config;
    config.domain = server.domain();
    config.port = server.clientPort();
    config.trustedCertificate = server.certificate().string();
    config.uploadService = server.uploadService();
    config.uploadBase = server.uploadBase();
    config.sendTimeout = 10;
    return config;
}

}  // namespace kvntest
