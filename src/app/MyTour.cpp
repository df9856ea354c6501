/*
 * Drives the signed-in My tab with simulated taps and main-loop advances, photographing each
 * screen with the TourCamera and failing through camera.fail on the first screen that does not
 * appear. tourMyPages walks the My page, the VPN row's switch, the personal centre and, for a
 * verified user, the ID-card road under a temporarily swapped login. It then walks the settings,
 * the feedback form and the logout. Every step either advances a fixed kSettle of loop time or,
 * through tourWait, waits up to kReply for a condition such as a VPN status or a HUD label.
 * feedbackReceived counts the service's posts before and after a submit, and documentEntries
 * snapshots Documents before the logout so leftAfterLogout can find entries that survived it
 * unchanged.
 */
#include "app/MyTour.h"
#include "app/TourTabs.h"
#include "app/TourWait.h"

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
#include "realname/JVRCameraViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRRealNameInfoViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <map>
#include <tuple>

#include <sys/stat.h>

namespace kvn {

namespace {

// Loop time advanced after a tap or push so the screen it opens has finished its transition;
// unlike tourWait it checks no condition.
constexpr double kSettle = 2;
// Limit for every tourWait here and also the HTTP timeout, so a silent feedback service ends the
// request and the wait for it together.
constexpr double kReply = 30;
// Index of the My tab in the shell's tab bar, passed to tapTab and selectTab.
constexpr int kMyTab = 4;

// How many posts the sandbox's feedback service has taken; none without a sandbox.
std::optional<std::size_t> feedbackReceived() {
    // done is set by the reply callback however the reply ends, and tourWait polls it; count stays
    // empty unless the reply is a 200 whose body is a JSON array.
    bool done = false;
    std::optional<std::size_t> count;
    net::HttpRequest request;
    // The base address comes from the app settings; the sandbox path lists the posts the service
    // has received.
    request.url = fnd::Settings::shared().string("FeedbackBase") + "/sandbox/feedback";
    request.timeoutSeconds = kReply;
    net::HttpClient::shared().send(std::move(request), [&](std::optional<net::HttpResponse> response,
                                                           std::optional<net::HttpError>) {
        // A 200 whose body parses to an array of three posts gives 3; a non-200 status, an
        // unparsable body or a JSON object leaves count empty, which callers read as no sandbox.
        if (response && response->status == 200)
            if (const auto list = fnd::parseJson(response->text()); list && list->is_array()) count = list->size();
        done = true;
    });
    // The reply is delivered through the main loop, so the loop is driven here until done flips or
    // kReply passes.
    tourWait(fnd::RunLoop::main(), [&] { return done; }, kReply);
    return count;
}

// Until the requests under way have been answered, then the screens' own settling.
void settle() {
    auto& loop = fnd::RunLoop::main();
    // Waiting for the outstanding work to reach zero first means the kSettle advance that follows
    // only has to cover the screens' own layout and animation.
    tourWait(loop, [] { return fnd::PendingWork::outstanding() == 0; }, kReply);
    loop.advance(kSettle);
}

// A file's identity: device, inode and change time (a new file may reuse a freed inode).
using FileIdentity = std::tuple<dev_t, ino_t, std::int64_t, long>;

// The entries of Documents by name, with their file identities.
std::map<std::string, FileIdentity> documentEntries() {
    std::map<std::string, FileIdentity> entries;
    std::error_code error;
    // An error opening or stepping the directory ends the loop, and the map keeps what was
    // gathered so far, possibly nothing.
    for (auto it = std::filesystem::directory_iterator(fnd::AppPaths::documents(), error);
         !error && it != std::filesystem::directory_iterator(); ++it) {
        struct stat info {};
        // lstat rather than stat, so a symbolic link is identified by itself and not by its
        // target; an entry lstat cannot read is left out of the map.
        if (::lstat(it->path().c_str(), &info) == 0)
            entries[it->path().filename().string()] = {info.st_dev, info.st_ino, std::int64_t(info.st_ctim.tv_sec),
                                                       info.st_ctim.tv_nsec};
    }
    return entries;
}

// What the logout left behind: an entry of Documents that was there before it (the app
// may write new files at once, such as the message store it opens again), or the login
// record; none when clean.
std::optional<std::string> leftAfterLogout(const std::map<std::string, FileIdentity>& before) {
    // An entry counts as left behind only if both its name and its whole identity match the
    // snapshot; a file deleted and written again under the same name gets a new change time or
    // inode and is not reported.
    for (const auto& [name, identity] : documentEntries()) {
        const auto it = before.find(name);
        // The first match in map order is returned, so with two survivors the alphabetically first
        // name is the one named in the failure.
        if (it != before.end() && it->second == identity) return name;
    }
    // Documents may be clean while the stored login dictionary still exists; that case is reported
    // under a fixed label instead of a file name.
    if (UserLoginDataManager::getUserLoginDictionary()) return "the login record";
    return std::nullopt;
}

// The sandbox's verified subscriber without ID-card pictures, as its login record is
// stored once the app has fetched the real-name status.
constexpr const char* kNoIdImagesLogin =
    R"({"LOGIN_NBR":"17055556666","PWD":"","CUST_NAME":"王","cnName":"王","CUST_ID":"800007",)"
    R"("TOKEN":"sandbox-token-17055556666","JVR_USER_ID":"900007","CONTRACT_ID":"C800007","nickName":"",)"
    R"("isrealname":"0"})";

// Sets login type "1", stores the record as the login, then posts the user-changed notification so
// the screens that observe it pick up the new user.
void signInWith(const std::string& record) {
    EBF::setlogin_type("1");
    EBF::InformationStringWrite(record);
    fnd::NotificationCenter::defaultCenter().post("login.user.changed.notification");
}

// Each call taps and then settles, so two calls in a row finish one tab switch before starting the
// next.
void selectTab(TSVRootViewController& shell, int index) {
    tapTab(shell, index);
    fnd::RunLoop::main().advance(kSettle);
}

// The personal centre's real-name row: the info page for a verified user, after its reload.
std::shared_ptr<JVRRealNameInfoViewController> openRealNameInfo(const std::shared_ptr<ui::NavigationController>& nav,
                                                                 MyPersonalCenterViewController& centre) {
    // Row 0 of section 1 of the centre's table is taken as the real-name row.
    centre.myTable()->simulateTapRow(ui::IndexPath::forRow(0, 1));
    fnd::RunLoop::main().advance(kSettle);
    // If the tap pushed something else, or nothing, the cast yields null and the caller reports
    // the failure.
    auto info = std::dynamic_pointer_cast<JVRRealNameInfoViewController>(nav->topViewController());
    if (!info) return nullptr;
    // Waiting for at least one merged reply before settling keeps the snapshot from catching the
    // page before its data has arrived.
    tourWait(fnd::RunLoop::main(), [&] { return info->mergedReplies() > 0; }, kReply);
    settle();
    return info;
}

// A verified subscriber without ID-card pictures: My tab, personal centre, the info page,
// its completeness row to the safety level page, whose ID-card row opens the certification
// screen and its camera. The tour's own login comes back at the end.
bool tourIdCardRoad(TSVRootViewController& shell, const std::shared_ptr<ui::NavigationController>& nav,
                    const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    // The tour's own login is read before the swap; when it is empty the restorer does nothing.
    const auto ownLogin = EBF::ReadInformationString();
    signInWith(kNoIdImagesLogin);
    // Restoring in a destructor means every early return through camera.fail also signs the tour's
    // own login back in.
    struct RestoreLogin {
        std::optional<std::string> record;
        ~RestoreLogin() {
            if (record) signInWith(*record);
        }
    } restoreLogin{ownLogin};
    // Popping without animation and passing through tab 0 before My makes the My page show again
    // from its root under the new login.
    nav->popToRootViewController(false);
    selectTab(shell, 0);
    selectTab(shell, kMyTab);
    const auto page = std::dynamic_pointer_cast<KVNNewMyViewController>(shell.currentVC());
    if (!page) return camera.fail("the My tab is not the My page");
    settle();
    // Scrolling to the top puts item 0,0, the header, on screen before the simulated tap.
    page->collectionView()->setContentOffset({0, 0});
    page->collectionView()->simulateTapOnItem(ui::IndexPath::forItem(0, 0));
    settle();
    const auto centre = std::dynamic_pointer_cast<MyPersonalCenterViewController>(nav->topViewController());
    if (!centre) return camera.fail("the header did not open the personal centre");
    const auto info = openRealNameInfo(nav, *centre);
    if (!info) return camera.fail("the real-name row did not open the info page");
    if (!camera.snapshot("realname-info-no-id-images")) return false;

    const auto table = info->cnTable();
    std::optional<ui::IndexPath> completeness;
    // The completeness row is searched for rather than taken at a fixed path; the outer loop stops
    // after the section where it is found, and within that section the last matching row wins.
    for (int section = 0; section < table->numberOfSections() && !completeness; ++section)
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            const auto path = ui::IndexPath::forRow(row, section);
            if (info->rowKind(path) == JVRRealNameInfoViewController::RowKind::Completeness) completeness = path;
        }
    if (!completeness) return camera.fail("the info page has no completeness row");
    table->simulateTapRow(*completeness);
    loop.advance(kSettle);
    const auto level = std::dynamic_pointer_cast<JVRSafeLevelViewController>(nav->topViewController());
    if (!level) return camera.fail("the completeness row did not open the safety level page");
    // An idString of "0" counts as the ID card done, and this subscriber must not show that.
    if (level->idString == "0") return camera.fail("the subscriber without ID-card pictures has its ID card done");
    if (!camera.snapshot("realname-safety-no-id-images")) return false;

    // Row 0 of section 0 would be a different row; row 1 is taken as the ID-card row of the safety
    // page.
    level->safeTable()->simulateTapRow(ui::IndexPath::forRow(1, 0));
    loop.advance(kSettle);
    const auto upload = std::dynamic_pointer_cast<JVRDocumentUploadViewController>(nav->topViewController());
    if (!upload) return camera.fail("the ID-card row did not open the certification screen");
    if (!camera.snapshot("realname-certification-from-safety")) return false;
    upload->firstButton()->simulateTap();
    loop.advance(kSettle);
    // The camera is presented by the upload screen rather than pushed, so it is looked up through
    // presentedViewController.
    const auto shooter = std::dynamic_pointer_cast<JVRCameraViewController>(upload->presentedViewController());
    if (!shooter) return camera.fail("the certification screen did not open the ID-card camera");
    if (!camera.snapshot("realname-camera-from-safety")) return false;
    // Cancelling dismisses the camera before the stack is popped back to its root.
    shooter->cancelButton()->simulateTap();
    loop.advance(kSettle);
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return true;
}

}  // namespace

// Returns true only if every expected screen appeared and every snapshot succeeded; the real-name
// road and the feedback submit run only when the user is verified or the sandbox answers.
bool tourMyPages(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    if (!shell) return camera.fail("no main tab shell for the My tab");
    const auto nav = shell->navigationController();
    // Popping to the root first means the My tab is reached from the shell itself, whatever the
    // previous tour left pushed.
    if (nav) nav->popToRootViewController(false);
    tapTab(*shell, kMyTab);
    loop.advance(kSettle);
    const auto page = std::dynamic_pointer_cast<KVNNewMyViewController>(shell->currentVC());
    if (!page) return camera.fail("the My tab is not the My page");
    // The page's data arrives asynchronously, and a non-empty dataArray is the sign that it has
    // been filled.
    tourWait(loop, [&] { return page->dataArray().size() > 0; }, kReply);
    settle();
    if (!page->showVPN()) return camera.fail("the demo number has no VPN row");
    // The page with its VPN row, switched off: on a short screen the row lies under the
    // tab bar, and the page scrolls until it shows.
    {
        const auto& collection = page->collectionView();
        // Item 1 of section 2 is the VPN row throughout this function.
        const auto row = collection->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(1, 2));
        const auto& bar = shell->tabBarView();
        if (row && bar && !bar->isHidden()) {
            // Both frames are converted to window coordinates; for example, a row ending at 700
            // over a tab bar starting at 650 gives below = 50.
            const double below = collection->convertRectTo(row->frame, nullptr).maxY() -
                                 bar->convertRectTo(bar->bounds(), nullptr).y();
            if (below > 0) {
                ui::Point offset = collection->contentOffset();
                // The offset is clamped to the largest scrollable offset, never below 0; with 30
                // points left to scroll and below at 50, the page scrolls 30.
                offset.y = std::min(offset.y + below, std::max(0.0, collection->maxContentOffset().y));
                collection->setContentOffset(offset);
            }
        }
    }
    // Forces layout after the scroll so the snapshot shows the cells at the new offset.
    page->collectionView()->layoutIfNeeded();
    if (!camera.snapshot("my-signed-in")) return false;

    // The VPN row: switched on, connecting, then on.
    const auto vpn = device::VpnManager::shared();
    // The switch is fetched anew after a layout on each call because collection cells can be
    // reused; it is found as the view with tag 10 in the cell's content.
    const auto switchOf = [&]() -> std::shared_ptr<ui::Switch> {
        page->collectionView()->layoutIfNeeded();
        auto cell = page->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 2));
        return cell ? std::dynamic_pointer_cast<ui::Switch>(cell->contentView()->viewWithTag(10)) : nullptr;
    };
    auto toggle = switchOf();
    if (!toggle) return camera.fail("the VPN row has no switch");
    // Starting from off: an on switch is turned off through its value-changed action, and the
    // tunnel must report disconnected before the switch is turned on.
    if (toggle->isOn()) {
        toggle->setOn(false);
        toggle->sendActions(ui::ControlEventValueChanged);
        tourWait(loop, [&] { return vpn->status() == device::VpnStatus::Disconnected; }, kReply);
    }
    // The row is photographed while the tunnel reports connecting, as the status arrives.
    bool connectingShot = false, shotTaken = true;
    // The observer is added before the switch is turned on so the connecting status cannot be
    // missed.
    auto watch = fnd::NotificationCenter::defaultCenter().addObserver(
        device::VpnManager::kStatusDidChange, [&](const fnd::Notification&) {
            if (connectingShot || vpn->status() != device::VpnStatus::Connecting) return;
            connectingShot = true;
            shotTaken = camera.snapshot("my-vpn-connecting");
        });
    toggle = switchOf();
    toggle->setOn(true);
    toggle->sendActions(ui::ControlEventValueChanged);
    if (!tourWait(loop, [&] { return vpn->status() == device::VpnStatus::Connected; }, kReply))
        return camera.fail("the VPN did not connect");
    // Resetting the handle ends the observation before the later steps change the screen again.
    watch.reset();
    // A tunnel that went straight to connected fails here, and a connecting snapshot that failed
    // makes the tour return false.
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
    // A verified user's real-name row opens the info page (offline the status never
    // arrived: the user is not verified and the road ends here).
    const auto centre = std::dynamic_pointer_cast<MyPersonalCenterViewController>(nav->topViewController());
    // isVerified decides from the centre's real-name flag and name; when it is false, both the
    // info page and the ID-card road are skipped.
    if (MyPersonalCenterViewController::isVerified(centre->isRealName(), centre->cnName())) {
        if (!openRealNameInfo(nav, *centre)) return camera.fail("the real-name row did not open the info page");
        if (!camera.snapshot("my-realname-info")) return false;
        if (!tourIdCardRoad(*shell, nav, camera)) return false;
        // After the road has restored the tour's login, leaving and re-entering My brings the page
        // back for that login.
        selectTab(*shell, 0);
        selectTab(*shell, kMyTab);
    }
    nav->popToRootViewController(false);
    loop.advance(kSettle);

    // The settings, then the feedback form from them.
    if (page->rightBtn()) page->rightBtn()->simulateTap();
    loop.advance(kSettle);
    const auto settings = std::dynamic_pointer_cast<MySetViewController>(nav->topViewController());
    if (!settings) return camera.fail("the settings button did not open the settings");
    if (!camera.snapshot("my-settings")) return false;
    // Row 2 of section 2 of the settings table is taken as the feedback row.
    settings->myTable()->simulateTapRow(ui::IndexPath::forRow(2, 2));
    loop.advance(kSettle);
    const auto form = std::dynamic_pointer_cast<KVNFeedbackViewController>(nav->topViewController());
    if (!form) return camera.fail("the feedback row did not open the form");
    form->txtView()->setText("页面清晰，希望增加话费账单查询。");
    // Setting the text directly triggers no delegate call, so textViewDidChange is called by hand
    // for the form to see the new text.
    form->textViewDidChange(*form->txtView());
    if (!camera.snapshot("my-feedback")) return false;
    // The count is taken before submitting; with no sandbox it is empty and the form is closed
    // without submitting.
    const auto before = feedbackReceived();
    if (before) {
        form->submit();
        const auto thanked = [&] {
            auto hud = ui::ProgressHUD::HUDForView(form->view());
            // The HUD on the form's view must carry exactly this label; any other HUD keeps the
            // wait going.
            return hud && hud->labelText() == "已收到，感谢您的反馈";
        };
        if (!tourWait(loop, thanked, kReply)) return camera.fail("the feedback was not taken");
        if (!camera.snapshot("my-feedback-sent")) return false;
        if (!tourWait(loop, [&] { return nav->topViewController() == settings; }, kReply))
            return camera.fail("the form did not close after the feedback");
        // The form's way out ends before the settings are photographed again.
        loop.advance(kSettle);
        // With before at 4, the service must now report at least 5; an unreachable service gives
        // value_or(0) and fails.
        if (feedbackReceived().value_or(0) <= *before)
            return camera.fail("the feedback did not reach the feedback service");
    } else {
        fnd::AppLog::log("tour: no feedback service");
        // The unsent form is popped by hand so the logout starts from the settings, as it does
        // after a submit.
        nav->popViewController(false);
        loop.advance(kSettle);
    }

    // Logout onto the login page.
    const auto beforeLogout = documentEntries();
    settings->doLoginOut();
    const auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.empty()) return camera.fail("the logout asked nothing");
    if (!camera.snapshot("my-logout-alert")) return false;
    // Button 0 of the topmost visible alert is tapped as the confirmation.
    alerts.back()->simulateTapButton(0);
    loop.advance(kSettle);
    if (UserLoginDataManager::isLogin()) return camera.fail("the logout left the user logged in");
    // Any entry from before the logout still present with the same identity, or a surviving login
    // record, fails the logout.
    if (const auto left = leftAfterLogout(beforeLogout)) return camera.fail("the logout left " + *left + " in Documents");
    if (!camera.snapshot("my-logout-login-page")) return false;
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return camera.snapshot("my-logged-out");
}

}  // namespace kvn
