#pragma once
// A temporary app home on the virtual clock with the in-process sandbox as the
// carrier's server ("ServerBase"); log lines are dropped.

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "sandbox/SandboxServer.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace realnametest {

class RealNameSandboxTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        fnd::AppLog::setSink([](const std::string&) {});
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(server->start());
        settings.set("ServerBase", server->url());
    }
    void TearDown() override {
        if (server) server->stop();
        fnd::AppLog::setSink({});
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    std::unique_ptr<sandbox::SandboxServer> server;
};

}  // namespace realnametest
