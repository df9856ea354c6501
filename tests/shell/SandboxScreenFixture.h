#pragma once
// A running app's screens against the in-process sandbox: the routing fixture's
// window, shell and recording web pages, with "ServerBase" pointing at a sandbox
// on a free loopback port whose request log keeps the requests whose path holds
// one of the watched names. Tests sign in as a fixture subscriber, let every
// reply (and the requests replies start) be handled, and count what was sent.

#include "shell/RoutingFixture.h"

#include "home/ActivityManager.h"
#include "platform/foundation/RunLoop.h"
#include "sandbox/SandboxFixture.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kvntest {

class SandboxScreenFixture : public RoutingFixture {
protected:
    // The request names to keep, matched against each log line.
    explicit SandboxScreenFixture(std::vector<std::string> watched) : watched_(std::move(watched)) {}

    void SetUp() override {
        RoutingFixture::SetUp();
        kvn::ActivityManager::reset();
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        server->setRequestLog([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            for (const auto& name : watched_)
                if (line.find(name) != std::string::npos) log_.push_back(name);
        });
        ASSERT_FALSE(server->start());
        setSetting("ServerBase", server->url());
    }
    void TearDown() override {
        window.reset();
        shell.reset();
        server.reset();
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
    }

    // The fixture subscriber's login record stored as the web login page stores it.
    void signInAs(const std::string& number) {
        const auto account = server->account(number);
        ASSERT_TRUE(account);
        kvn::EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
        kvn::EBF::setlogin_type("1");
    }
    // Every reply handled, including requests that replies start, so a loaded
    // machine cannot leave a late one for the next step to count.
    static void drain() {
        do {
            EXPECT_TRUE(VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30));
            settle();
        } while (fnd::PendingWork::outstanding() != 0);
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    long sent(const std::string& name) {
        std::lock_guard lock(mutex_);
        return std::count(log_.begin(), log_.end(), name);
    }
    void clearRequests() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

    std::unique_ptr<sandbox::SandboxServer> server;

private:
    std::vector<std::string> watched_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

}  // namespace kvntest
