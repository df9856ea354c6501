#include "app/MyTour.h"

#include "chat/KVNFeedbackViewController.h"
#include "core/EBF.h"
#include "core/UserLoginDataManager.h"
#include "my/KVNNewMyViewController.h"
#include "my/MyPersonalCenterViewController.h"
#include "my/MySetViewController.h"
#include "platform/device/VpnManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/PaymentApps.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"

#include <filesystem>

namespace kvn {

namespace {

constexpr double kSettle = 2;
constexpr double kReply = 30;
constexpr int kMyTab = 4;

// How many posts the sandbox's feedback service has taken; none without a sandbox.
std::optional<std::size_t> feedbackReceived() {
    bool done = false;
    std::optional<std::size_t> count;
    net::HttpRequest request;
    request.url = fnd::Settings::shared().string("FeedbackBase") + "/sandbox/feedback";
    request.timeoutSeconds = kReply;
    net::HttpClient::shared().send(std::move(request), [&](std::optional<net::HttpResponse> response,
                                                           std::optional<net::HttpError>) {
        if (response && response->status == 200)
            if (const auto list = fnd::parseJson(response->text()); list && list->is_array()) count = list->size();
        done = true;
    });
    fnd::RunLoop::main().runUntil([&] { return done; }, kReply);
    return count;
}

// Until the requests under way have been answered, then the screens' own settling.
void settle() {
    auto& loop = fnd::RunLoop::main();
    loop.runUntil([] { return fnd::PendingWork::outstanding() == 0; }, kReply);
    loop.advance(kSettle);
}

bool documentsEmpty() {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(fnd::AppPaths::documents(), error);
         !error && it != std::filesystem::directory_iterator(); ++it) {
        // The logged-out flag written by the logout itself may be there.
        if (it->path().filename() != "Individual") return false;
    }
    return !UserLoginDataManager::getUserLoginDictionary();
}

}  // namespace

bool tourMyPages(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    if (!shell) return camera.fail("no main tab shell for the My tab");
    const auto nav = shell->navigationController();
    if (nav) nav->popToRootViewController(false);
    if (auto bar = shell->tabBarView())
        if (auto button = bar->buttonAtIndex(kMyTab)) button->simulateTap();
    loop.advance(kSettle);
    const auto page = std::dynamic_pointer_cast<KVNNewMyViewController>(shell->currentVC());
    if (!page) return camera.fail("the My tab is not the My page");
    loop.runUntil([&] { return page->dataArray().size() > 0; }, kReply);
    settle();
    if (!camera.snapshot("my-signed-in")) return false;

    // The VPN row: switched on, connecting, then on.
    if (!page->showVPN()) return camera.fail("the demo number has no VPN row");
    const auto vpn = device::VpnManager::shared();
    const auto switchOf = [&]() -> std::shared_ptr<ui::Switch> {
        page->collectionView()->layoutIfNeeded();
        auto cell = page->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 2));
        return cell ? std::dynamic_pointer_cast<ui::Switch>(cell->contentView()->viewWithTag(10)) : nullptr;
    };
    auto toggle = switchOf();
    if (!toggle) return camera.fail("the VPN row has no switch");
    if (toggle->isOn()) {
        toggle->setOn(false);
        toggle->sendActions(ui::ControlEventValueChanged);
        loop.runUntil([&] { return vpn->status() == device::VpnStatus::Disconnected; }, kReply);
    }
    // The row is photographed while the tunnel reports connecting, as the status arrives.
    bool connectingShot = false, shotTaken = true;
    auto watch = fnd::NotificationCenter::defaultCenter().addObserver(
        device::VpnManager::kStatusDidChange, [&](const fnd::Notification&) {
            if (connectingShot || vpn->status() != device::VpnStatus::Connecting) return;
            connectingShot = true;
            shotTaken = camera.snapshot("my-vpn-connecting");
        });
    toggle = switchOf();
    toggle->setOn(true);
    toggle->sendActions(ui::ControlEventValueChanged);
    if (!loop.runUntil([&] { return vpn->status() == device::VpnStatus::Connected; }, kReply))
        return camera.fail("the VPN did not connect");
    watch.reset();
    if (!connectingShot) return camera.fail("the VPN row never showed connecting");
    if (!shotTaken) return false;
    loop.advance(kSettle);
    if (!camera.snapshot("my-vpn-on")) return false;

    // The personal centre from the header.
    page->collectionView()->setContentOffset({0, 0});
    page->collectionView()->simulateTapOnItem(ui::IndexPath::forItem(0, 0));
    settle();
    if (!nav || !std::dynamic_pointer_cast<MyPersonalCenterViewController>(nav->topViewController()))
        return camera.fail("the header did not open the personal centre");
    if (!camera.snapshot("my-personal-centre")) return false;
    nav->popViewController(false);
    loop.advance(kSettle);

    // The settings, then the feedback form from them.
    if (page->rightBtn()) page->rightBtn()->simulateTap();
    loop.advance(kSettle);
    const auto settings = std::dynamic_pointer_cast<MySetViewController>(nav->topViewController());
    if (!settings) return camera.fail("the settings button did not open the settings");
    if (!camera.snapshot("my-settings")) return false;
    settings->myTable()->simulateTapRow(ui::IndexPath::forRow(2, 2));
    loop.advance(kSettle);
    const auto form = std::dynamic_pointer_cast<KVNFeedbackViewController>(nav->topViewController());
    if (!form) return camera.fail("the feedback row did not open the form");
    form->txtView()->setText("页面清晰，希望增加话费账单查询。");
    form->textViewDidChange(*form->txtView());
    if (!camera.snapshot("my-feedback")) return false;
    const auto before = feedbackReceived();
    if (before) {
        form->submit();
        const auto thanked = [&] {
            auto hud = ui::ProgressHUD::HUDForView(form->view());
            return hud && hud->labelText() == "已收到，感谢您的反馈";
        };
        if (!loop.runUntil(thanked, kReply)) return camera.fail("the feedback was not taken");
        if (!camera.snapshot("my-feedback-sent")) return false;
        if (!loop.runUntil([&] { return nav->topViewController() == settings; }, kReply))
            return camera.fail("the form did not close after the feedback");
        if (feedbackReceived().value_or(0) <= *before)
            return camera.fail("the feedback did not reach the feedback service");
    } else {
        fnd::AppLog::log("tour: no feedback service");
        nav->popViewController(false);
        loop.advance(kSettle);
    }

    // Logout onto the login page.
    settings->doLoginOut();
    const auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.empty()) return camera.fail("the logout asked nothing");
    if (!camera.snapshot("my-logout-alert")) return false;
    alerts.back()->simulateTapButton(0);
    loop.advance(kSettle);
    if (UserLoginDataManager::isLogin()) return camera.fail("the logout left the user logged in");
    if (!documentsEmpty()) return camera.fail("the logout left files in Documents");
    if (!camera.snapshot("my-logout-login-page")) return false;
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return camera.snapshot("my-logged-out");
}

}  // namespace kvn
