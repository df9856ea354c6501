/*
 * Gives each web test a running app with the carrier page screen on a scripted web view. SetUp
 * builds on the routing fixture, then resets the activity manager and telephony, installs the
 * scripted web view and the web services, and writes the page settings; TearDown undoes these in
 * reverse. Screens are made with an address and optional mode and are then either pushed on the
 * tab shell's navigation controller or presented from the window's root controller, with settle()
 * run after each. Bridge calls go through the screen's web view as a ScriptedWebView: a call
 * returns an id, settle() lets the handler run, and the replies are read by that id.
 */
#pragma once
// The web page screen in a running app: the shell of the routing fixture, the
// real web page screen behind RoutingServices, a scripted web view, and the
// settings of the carrier's pages.

#include <memory>
#include <string>
#include <vector>

#include "home/ActivityManager.h"
#include "platform/device/Telephony.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/Label.h"
#include "platform/ui/Button.h"
#include "shell/RoutingFixture.h"
#include "support/ScriptedWebView.h"
#include "web/IndexViewController.h"
#include "web/WebServices.h"

namespace kvntest {

class WebFixture : public RoutingFixture {
protected:
    static constexpr const char* kPseudo = "http://kvnlogin.test";
    static constexpr const char* kForum = "http://forum.test";

    // The base SetUp runs first, so the routing fixture's window and settings exist before the web
    // state is reset and the page settings are written over it.
    void SetUp() override {
        RoutingFixture::SetUp();
        kvn::ActivityManager::reset();
        // web() casts each screen's web view to ScriptedWebView without a check, so every screen
        // has to be made between this install and the uninstall in TearDown.
        ScriptedWebView::install();
        device::Telephony::shared().reset();
        kvn::installWebServices();
        setSetting("LoginPseudoUrl", kPseudo);
        setSetting("ForumBase", kForum);
        // The only allowed bridge origin is kServerBase, the same base that page() builds
        // addresses on.
        setSetting("WebBridgeOrigins", fnd::Json::array({kServerBase}));
        setSetting("BodyKey", "a3ZuU2J4NEs=");
    }
    void TearDown() override {
        // Alerts and the non-web navigation handler are cleared before the scripted web view is
        // removed, and the base TearDown runs last, mirroring SetUp.
        ui::AlertView::removeAllVisibleAlerts();
        ui::setNonWebNavigationHandler({});
        device::Telephony::shared().reset();
        ScriptedWebView::uninstall();
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
    }

    // For example, page("recharge.html") gives kServerBase followed by "/app/recharge.html".
    static std::string page(const std::string& name) { return std::string(kServerBase) + "/app/" + name; }

    static std::shared_ptr<kvn::IndexViewController> makePage(const std::string& url,
                                                              std::optional<std::string> mode = std::nullopt) {
        // Both fields are set before the screen is shown. A mode of nullopt leaves mesStr empty.
        auto screen = kvn::IndexViewController::create();
        screen->urlHome = url;
        screen->mesStr = std::move(mode);
        return screen;
    }
    // Pushes the screen on the tab shell's navigation controller over one other screen.
    std::shared_ptr<kvn::IndexViewController> pushPage(const std::string& url,
                                                       std::optional<std::string> mode = std::nullopt) {
        // A plain screen is pushed first, so the page is never the root of the stack. Both pushes
        // are unanimated, and settle() lets the page start loading before it is returned.
        rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
        auto screen = makePage(url, std::move(mode));
        rootNav()->pushViewController(screen, false);
        settle();
        return screen;
    }
    std::shared_ptr<kvn::IndexViewController> presentPage(const std::string& url,
                                                          std::optional<std::string> mode = std::nullopt) {
        auto screen = makePage(url, std::move(mode));
        // The screen is presented rather than pushed, so it is not on rootNav()'s stack and has no
        // navigation controller of its own.
        window->rootViewController()->presentViewController(screen, false);
        settle();
        return screen;
    }
    static ScriptedWebView& web(const kvn::IndexViewController& screen) {
        return static_cast<ScriptedWebView&>(*screen.indexWebView());
    }
    static std::string title(const kvn::IndexViewController& screen) { return screen.titleLab()->text(); }
    // The alerts on screen asking before a call, by their titles (the numbers).
    static std::vector<std::string> callsAsked() {
        std::vector<std::string> numbers;
        // An alert counts only when button 0 is titled 取消 and button 1 is titled 呼叫. Every other
        // visible alert is skipped.
        for (const auto& alert : ui::AlertView::visibleAlerts())
            if (alert->buttonTitleAtIndex(1) == "呼叫" && alert->buttonTitleAtIndex(0) == "取消")
                numbers.push_back(alert->title());
        return numbers;
    }
    // Taps a button of the last alert asking before a call.
    static void answerCall(const char* button) {
        settle();
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        // Any button text other than 呼叫 taps index 0. A failed ASSERT here returns only from this
        // helper, not from the calling test.
        ASSERT_TRUE(alerts.back()->simulateTapButton(std::string(button) == "呼叫" ? 1 : 0));
        settle();
    }
    // Calls a handler from the page and returns the bridge's answers.
    static std::vector<ScriptedWebView::Reply> call(kvn::IndexViewController& screen, const std::string& name,
                                                    const std::optional<fnd::Json>& data = std::nullopt) {
        // The handler answers asynchronously, so the settle() between callHandler and replies(id)
        // is what lets its replies arrive.
        const auto id = web(screen).callHandler(name, data);
        settle();
        return web(screen).replies(id);
    }
    static fnd::Json answer(kvn::IndexViewController& screen, const std::string& name,
                            const std::optional<fnd::Json>& data = std::nullopt) {
        const auto replies = call(screen, name, data);
        // Exactly one reply is expected, and a mismatch is reported with the handler's name. With
        // no reply, or a reply without data, a default Json is returned.
        EXPECT_EQ(replies.size(), 1u) << name;
        return replies.empty() || !replies[0].data ? fnd::Json() : *replies[0].data;
    }
};

}  // namespace kvntest
