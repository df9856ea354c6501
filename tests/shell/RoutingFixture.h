#pragma once
// A running app as the push routing, the message centre and the payment-return
// routing see it: a visible window whose root is a main tab shell in a
// PTLNavigationController, recording stand-ins for the web page and chat screens,
// a recording push client, a temporary app home, the virtual clock and a pinned
// time zone. Tests log in and out, drop the shell to play a cold start, and read
// what was presented or pushed.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/CallRecorder.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/LocalInstantMessagingClient.h"
#include "platform/kits/LocalPushClient.h"
#include "platform/kits/LocalSharingClient.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/kits/PushClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/kits/InstantMessage.h"
#include "shell/MySuperViewController.h"
#include "shell/PTLNavigationController.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/StandInScreens.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace kvntest {

// The web page or chat screen, made through RoutingServices, with what it was made with.
class RecordingScreen : public kvn::MySuperViewController {
public:
    RecordingScreen(std::string kind, std::string url, std::optional<std::string> mesStr)
        : kind(std::move(kind)), url(std::move(url)), mesStr(std::move(mesStr)) {}
    std::string kind;  // "web" or "chat"
    std::string url;   // the web page's urlHome, the chat's chatter
    std::optional<std::string> mesStr;
    int type = -1;  // the chat's type
};

// A customer-service conversation whose latest message the test sets.
class FakeConversation : public kit::Conversation {
public:
    std::shared_ptr<kit::Message> latest;
    int markedRead = 0;
    std::string chatter() const override { return "kvn_service"; }
    std::shared_ptr<kit::Message> latestMessage() override { return latest; }
    std::vector<std::shared_ptr<kit::Message>> loadNumbersOfMessages(std::size_t, std::int64_t) override {
        return {};
    }
    void markAllMessagesAsRead() override {
        ++markedRead;
        if (latest) latest->isRead = true;
    }
    std::size_t unreadMessagesCount() override { return latest && !latest->isRead ? 1 : 0; }
    bool removeMessage(const std::shared_ptr<kit::Message>&) override { return false; }
    void removeAllMessages() override {}
};

inline std::shared_ptr<kit::Message> chatMessage(std::int64_t timestampMs, const std::string& text,
                                                     bool isRead = false, int bodyType = 1) {
    auto message = std::make_shared<kit::Message>();
    message->isRead = isRead;
    message->timestamp = timestampMs;
    kit::MessageBody body;
    body.type = bodyType;
    body.text = text;
    message->messageBodies.push_back(body);
    return message;
}

class RoutingFixture : public TempHomeTest {
protected:
    static constexpr const char* kServerBase = "http://carrier.test";
    static constexpr const char* kCustomerService = "kvn_service";

    void SetUp() override {
        fnd::TimeZone::setDefault(fnd::TimeZone::named("Asia/Shanghai"));
        ui::Application::shared().reset();
        kit::PushClient::setShared(std::make_shared<kit::LocalPushClient>(recorder));
        kit::InstantMessagingClient::setShared(std::make_shared<kit::LocalInstantMessagingClient>(recorder));
        kit::SharingClient::setShared(std::make_shared<kit::LocalSharingClient>(recorder));
        kit::WeChatClient::setShared(std::make_shared<kit::LocalWeChatClient>(recorder));
        setSetting("ServerBase", kServerBase);
        kvntest::registerStandInScreens();

        window = ui::Window::create();
        window->makeKeyAndVisible();
        buildShell();

        auto& services = kvn::RoutingServices::shared();
        services.window = [this] { return window; };
        services.tabShell = [this] { return shell; };
        services.enterBeginPage = [this] {
            ++beginPages;
            buildShell();
            kvn::PushManager::routePendingPush();
        };
        services.makeWebPage = [](const std::string& url, const std::optional<std::string>& mesStr,
                                  const std::optional<std::string>&) {
            return ui::ViewController::make<RecordingScreen>("web", url, mesStr);
        };
        services.makeChatScreen = [](const std::string& chatter, int type) {
            auto chat = ui::ViewController::make<RecordingScreen>("chat", chatter, std::nullopt);
            chat->type = type;
            return chat;
        };
        services.customerServiceName = [] { return std::string(kCustomerService); };
        // The chat account is logged in at once and holds `conversation`.
        services.loginChat = [this](std::function<void(bool)> completion) {
            if (chatLoggedIn)
                completion(true);
            else
                pendingChatLogin = std::move(completion);
        };
        services.conversation = [this](const std::string& chatter, int type) -> std::shared_ptr<kit::Conversation> {
            conversationAsked = chatter + "/" + std::to_string(type);
            return conversation;
        };
        kvn::TabBar::myTabHint().isNewMyVCIconHint = [this] {
            ++hintRefreshes;
            return false;
        };
    }

    void TearDown() override {
        kvn::RoutingServices::reset();
        kvn::PushManager::clearPendingPush();
        kvn::TabBar::myTabHint() = {};
        window.reset();
        shell.reset();
        ui::Application::shared().reset();
        kvn::FMDBManager::shareInstance().close();
        kit::PushClient::setShared(nullptr);
        kit::InstantMessagingClient::setShared(nullptr);
        kit::SharingClient::setShared(nullptr);
        kit::WeChatClient::setShared(nullptr);
        for (const auto& [name, value] : savedSettings_) fnd::Settings::shared().set(name, value);
        fnd::TimeZone::setDefault(std::nullopt);
    }

    void setSetting(const std::string& name, const fnd::Json& value) {
        if (!savedSettings_.count(name))
            savedSettings_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
        fnd::Settings::shared().set(name, value);
    }

    // A new main tab shell as the window's root (what AppDelegate::intoHome does).
    void buildShell() {
        shell = kvn::TSVRootViewController::create(kvn::RootTypeMain);
        window->setRootViewController(kvn::PTLNavigationController::create(shell));
    }

    static void login(bool loggedIn) {
        if (loggedIn) {
            kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw","TOKEN":"tk"})");
            kvn::EBF::setlogin_type("1");
        } else {
            kvn::EBF::setlogin_type("0");
        }
    }

    std::shared_ptr<kvn::PTLNavigationController> rootNav() const {
        return std::dynamic_pointer_cast<kvn::PTLNavigationController>(window->rootViewController());
    }
    // What the window's root presents now.
    std::shared_ptr<ui::ViewController> presented() const {
        auto root = window->rootViewController();
        return root ? root->presentedViewController() : nullptr;
    }
    // The screen on top of the root navigation controller when it is not the shell.
    std::shared_ptr<RecordingScreen> pushedScreen() const {
        auto nav = rootNav();
        return nav ? std::dynamic_pointer_cast<RecordingScreen>(nav->topViewController()) : nullptr;
    }
    static void settle() { VirtualClock::advance(1); }

    std::shared_ptr<kit::CallRecorder> recorder = std::make_shared<kit::CallRecorder>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<kvn::TSVRootViewController> shell;
    std::shared_ptr<FakeConversation> conversation = std::make_shared<FakeConversation>();
    bool chatLoggedIn = true;
    std::function<void(bool)> pendingChatLogin;
    std::string conversationAsked;
    int beginPages = 0;
    int hintRefreshes = 0;

private:
    VirtualClock clock_;
    std::map<std::string, fnd::Json> savedSettings_;
};

}  // namespace kvntest
