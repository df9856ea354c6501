#pragma once
// A running app with the in-process sandbox playing WeChat Pay, the prepay services and
// both payment apps: the cashier is opened from a screen on the main navigation stack
// as the bridge opens it, and the result page it leads to is a recording web page.

#include "core/AlertHook.h"
#include "pay/PayServices.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/LocalAlipayClient.h"
#include "platform/kits/PaymentApps.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "sandbox/SandboxServer.h"
#include "shell/AppDelegate.h"
#include "shell/RoutingFixture.h"

#include <gtest/gtest.h>

namespace paytest {

class CashierFixture : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(server->start());
        for (const char* name : {"WeChatPayBase", "SubNumberWebBase", "CrossBorderPayBase", "PaymentAppsBase"})
            setSetting(name, server->url());
        setSetting("AlipayReturn", "callback");
        setSetting("WeChatInstalled", true);

        delegate = kvn::AppDelegate::create();
        ui::Application::shared().setDelegate(delegate);
        kit::PaymentApps::setOpenURL([](const std::string& url, const std::string& source) {
            ui::Application::shared().simulateOpenURL(url, source);
        });
        alipayKit = std::make_shared<kit::LocalAlipayClient>(recorder);
        kit::AlipayClient::setShared(alipayKit);
        kvn::installPayServices();
        kvn::AlertHook::set([this](const std::string& title, const std::string& message, const std::string& button) {
            alerts.push_back(title + "|" + message + "|" + button);
        });
        opener = kvn::MySuperViewController::create();
        rootNav()->pushViewController(opener, false);
        settle();
    }

    void TearDown() override {
        kvn::AlertHook::set({});
        kit::PaymentApps::setOpenURL({});
        kit::AlipayClient::setShared(nullptr);
        cashier.reset();
        opener.reset();
        if (server) server->stop();
        ui::Application::shared().setDelegate(nullptr);
        delegate.reset();
        RoutingFixture::TearDown();
    }

    // A pay order of the sandbox, signed with the pay-order salt.
    fnd::Json order(const std::string& kind, const std::string& orderId = "") {
        std::optional<fnd::Json> result;
        bool done = false;
        net::HttpRequest request;
        request.url = server->url("/sandbox/orders/" + kind + (orderId.empty() ? "" : "?order_id=" + orderId));
        net::HttpClient::shared().send(std::move(request),
                                       [&](std::optional<net::HttpResponse> response, std::optional<net::HttpError>) {
                                           if (response && response->status == 200) result = fnd::parseJson(response->text());
                                           done = true;
                                       });
        EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return done; }, 30));
        EXPECT_TRUE(result) << kind;
        return result.value_or(fnd::Json::object());
    }

    // Opens the cashier for the order from the opener, as the bridge does.
    void open(const fnd::Json& payOrder) { open(fnd::writeJson(payOrder)); }
    void open(const std::string& text) {
        cashier = kvn::UnifiedPayViewController::openFrom(*opener, text);
        settle();
    }

    // Chooses the option of that kind and taps the pay button.
    void payWith(int kind) {
        ASSERT_TRUE(cashier);
        const auto& options = cashier->payMethodArr();
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i].payMethod_Type != kind) continue;
            if (i != cashier->selectIndex()) cashier->tableView()->simulateTapRow(ui::IndexPath::forRow(static_cast<int>(i), 1));
            break;
        }
        cashier->payButton()->simulateTap();
    }

    // Runs the loop until the result page is on top or an alert shows.
    std::shared_ptr<kvntest::RecordingScreen> waitForResult() {
        EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return pushedScreen() || !alerts.empty(); }, 30))
            << "a result page or an alert";
        settle();
        return pushedScreen();
    }

    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<kvn::AppDelegate> delegate;
    std::shared_ptr<kit::LocalAlipayClient> alipayKit;
    std::shared_ptr<kvn::MySuperViewController> opener;
    std::shared_ptr<kvn::UnifiedPayViewController> cashier;
    std::vector<std::string> alerts;
};

}  // namespace paytest
