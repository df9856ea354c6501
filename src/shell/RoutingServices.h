#pragma once
// What the push routing, the message centre and the payment-return routing need of
// the application and of screens that later parts of the app provide: the window
// and the main tab shell, the web page screen, the customer-service chat and its
// conversation, and the cashier's result hand-over.
//
// The shell sits below those parts, so it reaches them only through these hooks.
// Each starts with a default (the application's delegate for the window and the
// shell, the screen ui::ClassRegistry holds under the class's name for the web page
// and the chat, no chat account); the part that provides the service installs its
// own at start-up:
//
//     kvn::RoutingServices::shared().makeWebPage = [](const std::string& url, const auto& mesStr) { ... };
//
// Hooks are set and called on the main thread (shared() checks it, KVN_ASSERT_MAIN_THREAD).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace kit {
class Conversation;
}

namespace kvn {

class MySuperViewController;
class TSVRootViewController;

struct RoutingServices {
    // ---- the application ----
    // The app's window; none before the launch. Default: the delegate's.
    std::function<std::shared_ptr<ui::Window>()> window;
    // The main tab shell (AppDelegate::tsvBarController); none before the first
    // intoHome. Default: the delegate's.
    std::function<std::shared_ptr<TSVRootViewController>()> tabShell;
    // A new main tab shell as the window's root (AppDelegate::enterBeginPage).
    std::function<void()> enterBeginPage;

    // ---- screens of later parts ----
    // The web page screen (IndexViewController) with `urlHome` and, when given,
    // `mesStr` (the back mode) and `STitle` (a fixed title) set. Default: the class
    // registry's "IndexViewController", without the address or the title (the web
    // module installs the real one; a name with no registration stops debug builds).
    std::function<std::shared_ptr<ui::ViewController>(const std::string& urlHome,
                                                      const std::optional<std::string>& mesStr,
                                                      const std::optional<std::string>& STitle)>
        makeWebPage;
    // The customer-service chat screen (ChatViewController initWithChatter:type:).
    // Default: the class registry's "ChatViewController".
    std::function<std::shared_ptr<MySuperViewController>(const std::string& chatter, int type)> makeChatScreen;
    // Hands an Alipay result to `screen` when it is the cashier
    // (UnifiedPayViewController::payResultUrl) and answers true; false for any
    // other screen. Default: false (the pay module installs the cashier's).
    std::function<bool(ui::ViewController& screen, const std::optional<std::string>& url, bool success)>
        cashierPayResult;

    // ---- the customer-service chat account ----
    // The customer-service account every chat addresses (EMIMHelper::cname). Default: "".
    std::function<std::string()> customerServiceName;
    // Makes sure the chat account is logged in (EMIMHelper::loginEasemobSDK); the
    // completion may run before the call returns. The one chat login of start-up, the
    // web login and the message centre. Default: fails at once.
    std::function<void(std::function<void(bool success)> completion)> loginChat;
    // Logs the chat account off and forgets it (EMIMHelper::asyncLogoffWithUnbindDeviceToke).
    // Default: nothing.
    std::function<void()> logoffChat;
    // The conversation of `chatter` of `type` (0: one to one) from the kit; none while
    // the chat account is logged out. Default: none.
    std::function<std::shared_ptr<kit::Conversation>(const std::string& chatter, int type)> conversation;
    // The text with the chat's emoji codes turned into emoji. Default: unchanged.
    std::function<std::string(const std::string& text)> convertToSystemEmoticons;
    // Whether `screen` is the customer-service chat screen. Default: false.
    std::function<bool(const std::shared_ptr<ui::ViewController>& screen)> isChatScreen;

    // The hooks in use.
    static RoutingServices& shared();
    // Puts every hook back to its default (between tests).
    static void reset();

    RoutingServices();
};

}  // namespace kvn
