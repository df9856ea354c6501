/*
 * Default hooks through which the shell reaches windows, screens and the chat service; each one
 * either asks AppDelegate::shared() or returns an inert value, and other modules may replace them.
 * shared() gives the one main-thread instance, and reset restores every default.
 */
#include "shell/RoutingServices.h"

#include "platform/foundation/MainThread.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "platform/kits/InstantMessage.h"
#include "shell/MySuperViewController.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

RoutingServices::RoutingServices() {
    window = []() -> std::shared_ptr<ui::Window> {
        auto delegate = AppDelegate::shared();
        return delegate ? delegate->window() : nullptr;
    };
    tabShell = []() -> std::shared_ptr<TSVRootViewController> {
        auto delegate = AppDelegate::shared();
        return delegate ? delegate->tsvBarController() : nullptr;
    };
    enterBeginPage = [] {
        if (auto delegate = AppDelegate::shared()) delegate->enterBeginPage();
    };
    // The web module installs the real one.
    makeWebPage = [](const std::string&, const std::optional<std::string>&, const std::optional<std::string>&) {
        // The web-page default ignores its arguments and always returns the screen named
        // "IndexViewController".
        return ui::screenNamed("IndexViewController");
    };
    makeChatScreen = [](const std::string&, int) {
        return std::dynamic_pointer_cast<MySuperViewController>(
            ui::screenNamed("ChatViewController"));
    };
    // The default reports the cashier result as not handled.
    cashierPayResult = [](ui::ViewController&, const std::optional<std::string>&, bool) { return false; };
    customerServiceName = [] { return std::string(); };
    loginChat = [](std::function<void(bool)> completion) {
        // The default login completes at once with false, so getCustomerConversation gives none
        // until a real hook is installed.
        if (completion) completion(false);
    };
    logoffChat = [] {};
    conversation = [](const std::string&, int) { return std::shared_ptr<kit::Conversation>(); };
    convertToSystemEmoticons = [](const std::string& text) { return text; };
    isChatScreen = [](const std::shared_ptr<ui::ViewController>&) { return false; };
}

RoutingServices& RoutingServices::shared() {
    KVN_ASSERT_MAIN_THREAD();  // every hook is set and called through here
    static RoutingServices services;
    return services;
}

// Replaces every hook, including any installed by other modules, with the defaults.
void RoutingServices::reset() { shared() = RoutingServices{}; }

}  // namespace kvn
