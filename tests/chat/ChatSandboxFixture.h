#pragma once
// The chat server of the end-to-end suites: a temporary Prosody with the sandbox's
// customer-service responder, and the XMPP client's settings to reach it.

#include "platform/kits/XmppInstantMessagingClient.h"
#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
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
    options.serverLogsStanzas = true;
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

// After a failed test: what the server saw last (its log at the stanza level).
inline void printServerLogAfterFailure(sandbox::ChatSandbox* sandbox) {
    if (sandbox && ::testing::Test::HasFailure())
        std::fprintf(stderr, "The chat server's log, its end:\n%s\n", sandbox->server().logTail(80).c_str());
}

inline kit::XmppInstantMessagingClient::Config chatServerConfig(sandbox::ChatServer& server) {
    kit::XmppInstantMessagingClient::Config config;
    config.domain = server.domain();
    config.port = server.clientPort();
    config.trustedCertificate = server.certificate().string();
    config.uploadService = server.uploadService();
    config.uploadBase = server.uploadBase();
    config.sendTimeout = 10;
    return config;
}

inline kit::XmppInstantMessagingClient::Config chatSandboxConfig(sandbox::ChatSandbox& sandbox) {
    return chatServerConfig(sandbox.server());
}

// A loopback port that takes connections (the system completes them) and never says a word.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    // Closes the port: connections to it are refused from now on.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace kvntest
