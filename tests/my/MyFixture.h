#pragma once
// The My page's screens under test: the running-app fixture of the shell (window, main
// tab shell, recording web pages and push client), the real-name screens these pages
// open, the in-process sandbox as carrier, membership and feedback host, a scriptable
// local VPN manager, the VPN settings with the sandbox's demo number on the allow list,
// and sign-in helpers.

#include "shell/RoutingFixture.h"

#include "core/EBF.h"
#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "my/MyServices.h"
#include "platform/device/VpnManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebsiteDataStore.h"
#include "realname/RealNameServices.h"
#include "sandbox/SandboxServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mytest {

inline const std::string kDemoNumber = "17012345678";

class MyFixture : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        fnd::AppLog::setSink([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            logLines_.push_back(line);
        });
        kvn::ActivityManager::reset();
        kvn::registerLayoutCells();
        kvn::registerMyScreens();
        kvn::registerRealNameScreens();
        buildShell();  // its My tab is the real page now
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        server->setRequestLog([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            requests_.push_back(line);
        });
        ASSERT_FALSE(server->start());
        for (const char* base : {"ServerBase", "MemberBase", "FinanceBase", "FeedbackBase"})
            setSetting(base, server->url());
        setSetting("VpnAllowList", fnd::Json::array({kDemoNumber, "13800000000"}));
        setSetting("VpnUserName", "kvn-tunnel");
        setSetting("VpnPassword", "vpnPass#001");
        setSetting("VpnSharedSecret", "Psk0123456789abc");
        setSetting("VpnServer", "10.20.30.40");
        vpn = std::make_shared<device::LocalVpnManager>();
        device::VpnManager::setShared(vpn);
        ui::WebsiteDataStore::setShared(webData);
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        ui::WebsiteDataStore::setShared(nullptr);
        device::VpnManager::setShared(nullptr);
        server.reset();
        kvn::ActivityManager::reset();
        fnd::AppLog::setSink({});
        RoutingFixture::TearDown();
    }

    // The fixture subscriber's whole login record, logged in; `change` edits it first.
    void signInAs(const std::string& number, const std::function<void(fnd::Json&)>& change = {}) {
        auto account = server->account(number);
        ASSERT_TRUE(account);
        fnd::Json record = (*account)["loginRecord"];
        if (change) change(record);
        kvn::EBF::InformationStringWrite(fnd::writeJson(record));
        kvn::EBF::setlogin_type("1");
    }
    static void writeRecord(const fnd::Json& record, bool loggedIn = true) {
        kvn::EBF::InformationStringWrite(fnd::writeJson(record));
        kvn::EBF::setlogin_type(loggedIn ? "1" : "");
    }
    // Until every request and what its reply starts has been handled.
    static void drain() {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30))
                << "the requests' replies";
            settle();
        }
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(logMutex_);
        return requests_;
    }
    std::size_t requestCount(const std::string& path) {
        std::size_t n = 0;
        for (const auto& line : requests())
            if (line.find(path) != std::string::npos) ++n;
        return n;
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(logMutex_);
        for (const auto& line : logLines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> logLines() {
        std::lock_guard lock(logMutex_);
        return logLines_;
    }

    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<device::LocalVpnManager> vpn;
    std::shared_ptr<ui::CountingWebsiteDataStore> webData = std::make_shared<ui::CountingWebsiteDataStore>();

private:
    std::mutex logMutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> logLines_;
};

}  // namespace mytest
