#include "shell/ShellWiring.h"

#include "platform/ui/ClassRegistry.h"
#include "shell/IntroViewController.h"
#include "shell/MessageViewController.h"
#include "shell/PTLADViewController.h"
#include "shell/PushManager.h"
#include "shell/RemoteNotificationHandler.h"
#include "shell/ShellServices.h"
#include "shell/TabBar.h"
#include "shell/VersionChecker.h"

namespace kvn {

void installShellServices() {
    auto& s = ShellServices::shared();
    s.clearMessagesOnce = [] { PushManager::fristUpdateMsgClearOldData(); };
    s.updateMyTabHint = [](long long count) { PushManager::updateNewMyVCMsgHint(count); };
    s.makeLaunchAdvertisement = [] { return std::shared_ptr<ui::ViewController>(PTLADViewController::create()); };
    s.makeIntroPages = [] { return std::shared_ptr<ui::ViewController>(IntroViewController::create()); };
    s.networkDidReceiveMessage = [](const fnd::Json& userInfo) {
        RemoteNotificationHandler::networkDidReceiveMessage(userInfo);
    };
    s.willPresentNotification = [](const fnd::Json& userInfo, std::function<void(int)> completion) {
        RemoteNotificationHandler::willPresentNotification(userInfo, completion);
    };
    s.didReceiveNotificationResponse = [](const fnd::Json& userInfo, std::function<void()> completion) {
        RemoteNotificationHandler::didReceiveNotificationResponse(userInfo, completion);
    };
    s.checkVersion = [] { VersionChecker::shared()->checkVersion(); };
    s.refreshToken = [] { VersionChecker::shared()->refreshToken(); };

    // TabBar reads this pair through its static helpers, which treat an unset half as no hint, so
    // only after this does the My-tab dot follow the push manager's flag.
    TabBar::myTabHint() = {[] { return PushManager::isNewMyVCIconHint(); },
                           [] { PushManager::clearNewMyVCIconHint(); }};

    ui::ClassRegistry::Entry messages;
    messages.viewController = [] { return std::shared_ptr<ui::ViewController>(MessageViewController::create()); };
    ui::ClassRegistry::shared().registerClass("MessageViewController", std::move(messages));
}

}  // namespace kvn
