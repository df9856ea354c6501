/*
 * Walks the main tab shell's home, top-up and wealth tabs, and the native flows reached from home
 * tiles, on the main run loop's virtual clock. Each public tour first resets to a known screen,
 * usually the root with the home tab selected. It finds a tile in the home layouts by a test on
 * its ActivityModel and taps it through the tile's collection-view cell. It then waits for
 * replies, photographs each state through the TourCamera and pops back to the root. Missing tiles
 * or servers are logged and pass; wrong screens fail through the camera. seedRunAddressBook writes
 * the address book the contact steps read.
 */
#include "app/HomeTour.h"
#include "app/TourTabs.h"
#include "app/TourScroll.h"
#include "app/TourWait.h"
#include "app/ContactsTour.h"

#include "core/NSDateFormatterCategory.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/KVNNewHomeViewController.h"
#include "home/LayoutCell.h"
#include "home/TSVHomeHeaderView.h"
#include "home/TSVHomeViewController.h"
#include "home/WealthHeaderView.h"
#include "home/WealthViewController.h"
#include "platform/device/AddressBook.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/LocalLivenessCaptureController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/CycleBanner.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "realname/DucomentsTakingpicturesViewController.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/NumberActivationViewController.h"
#include "shell/AppDelegate.h"
#include "shell/GuideOperationView.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/XHCallDetailViewController.h"
#include "subnumber/XHContactsDetailViewController.h"
#include "subnumber/XHDialViewController.h"
#include "subnumber/XSPCallKeyboardView.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

namespace kvn {

namespace {

constexpr double kSettle = 2;
// Upper bound, in loop seconds, for replies, refreshes and the other waits on the server.
constexpr double kReply = 30;
// Loop time the liveness run may take: the kit's countdown timers move it on while
// the camera's frames are taken and encoded in real time.
constexpr double kLivenessSeconds = 600;
// Comma-separated numbers stored as the top-up history that the number entry lists.
constexpr const char* kTourHistory = "13987654321,15011112222,18600001111";
// The sandbox's card to activate, its ICCID, and the contact phone the tour types.
constexpr const char* kTourCardNumber = "17100000001";
constexpr const char* kTourCardIccid = "89860117000000000001";
constexpr const char* kTourContactPhone = "13800000000";

// Pops the shell's stack to its root and selects the first tab, so every caller starts from the
// home screen. Returns null when the shell is missing or the first tab is not the home controller.
std::shared_ptr<KVNNewHomeViewController> showHomeTab(const AppDelegate& delegate) {
    const auto shell = delegate.tsvBarController();
    if (!shell) return nullptr;
    if (const auto nav = shell->navigationController()) nav->popToRootViewController(false);
    tapTab(*shell, 0);
    fnd::RunLoop::main().advance(kSettle);
    return std::dynamic_pointer_cast<KVNNewHomeViewController>(shell->currentVC());
}

// The section of the home layouts holding an item that passes `test`, with the item's index.
template <class Test>
std::optional<std::pair<int, int>> findItem(const ActivityLayout& layout, Test test) {
    // Returns the first match in section order, then item order, skipping sections without models
    // and null items. A match at the third item of the second section gives (1, 2).
    for (std::size_t s = 0; s < layout.size(); ++s) {
        if (!layout[s].activityModels) continue;
        const auto& items = *layout[s].activityModels;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] && test(*items[i])) return std::make_pair(static_cast<int>(s), static_cast<int>(i));
    }
    return std::nullopt;
}

// Taps the item (section, index) in its layout cell, as a finger would; the row is
// brought to the middle, clear of the navigation area over the table's top.
bool tapItem(const std::shared_ptr<ui::TableView>& table, std::pair<int, int> where) {
    // Layout section s is row 0 of table section s, and its item i is item i of that cell's
    // collection view.
    table->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, where.first), ui::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<LayoutCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, where.first)));
    // False when the row's cell is not a LayoutCell or has no grid; the callers report that as a
    // failed tap.
    if (!cell || !cell->collectionView()) return false;
    cell->collectionView()->layoutIfNeeded();
    return cell->collectionView()->simulateTapOnItem(ui::IndexPath::forItem(where.second, 0));
}

// Photographs a table screenful by screenful as "<prefix>-N", then scrolls back up.
bool photographTable(const std::shared_ptr<ui::TableView>& table, const std::string& prefix, const TourCamera& camera,
                     double step = 0) {
    // The step defaults to one table height; a caller passing a shorter step makes the screenfuls
    // overlap. Pictures are awaited only when the camera provides a wait.
    const bool taken = photographScreenfuls(*table, step > 0 ? step : table->bounds().height(), [&](int index) {
        if (camera.waitForPictures) camera.waitForPictures(*table);
        return camera.snapshot(prefix + "-" + std::to_string(index));
    });
    if (!taken) return false;
    // The table is scrolled back up so later taps and pictures start from the top.
    table->setContentOffset({0, 0});
    fnd::RunLoop::main().advance(kSettle);
    return true;
}

// Runs the loop until every reply in flight has been handled.
void settleReplies() {
    auto& loop = fnd::RunLoop::main();
    // Waits until PendingWork reports nothing outstanding, for at most kReply, then settles; a
    // timeout is not reported.
    tourWait(loop, [] { return fnd::PendingWork::outstanding() == 0; }, kReply);
    loop.advance(kSettle);
}

// Types the digits on the dial pad.
void typeOnPad(XSPCallKeyboardView& pad, const std::string& digits) {
    // Each digit taps the key whose tag is kZeroTag plus that digit, so '7' taps kZeroTag + 7; the
    // order of the keys does not matter.
    for (const char digit : digits)
        for (const auto& key : pad.keys())
            if (key->tag() == XSPCallKeyboardView::kZeroTag + (digit - '0')) pad.numberButtonClick(*key);
}

// Taps the info button of a visible row of the dial screen.
bool tapRowInfo(XHDialViewController& dial, int row) {
    // Only a row whose cell exists can be tapped; the info control is found by its tag in the
    // cell's content view.
    const auto cell = dial.callTable()->cellForRowAtIndexPath({0, row});
    const auto info = cell ? cell->contentView()->viewWithTag(XHDialViewController::kInfoTag) : nullptr;
    if (!info) return false;
    info->simulateTap();
    return true;
}

// The dial screen: the fetched call log under the pad; a typed number matching a
// contact (highlighted, the bottom bar up); a relay call the local phone plays out,
// its row on top; a call detail and a contact detail from the rows' info buttons.
bool tourDialScreen(const std::shared_ptr<ui::NavigationController>& nav, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto mode = std::dynamic_pointer_cast<TSVRootViewController>(nav->topViewController());
    const auto dial = mode ? std::dynamic_pointer_cast<XHDialViewController>(mode->dialView()) : nullptr;
    const auto pad = dial ? dial->pad() : nullptr;
    if (!pad) return camera.fail("the sub-number mode shows no dial screen");
    // Replies are settled first, so the call log fetched for the dial screen is in the first
    // picture.
    settleReplies();
    if (!camera.snapshot("sub-number-dial")) return false;

    // "139" begins one of the seeded address book's numbers, so row 0 of the search is expected to
    // be a contact.
    typeOnPad(*pad, "139");
    loop.advance(kSettle);
    if (!camera.snapshot("sub-number-dial-search")) return false;
    if (!tapRowInfo(*dial, 0)) return camera.fail("the dial screen found no contact for 139");
    loop.advance(kSettle);
    if (!std::dynamic_pointer_cast<XHContactsDetailViewController>(nav->topViewController()))
        return camera.fail("the search row opened no contact detail");
    if (!camera.snapshot("sub-number-dial-contact-detail")) return false;
    nav->popViewController(false);
    loop.advance(kSettle);

    // The typed number called through the gateway; the local phone answers after 3 s
    // and talks for 42 s.
    auto& settings = fnd::Settings::shared();
    // The telephony script is saved and then restored after the call, so only this call is
    // scripted; a missing script is restored as JSON null.
    const auto script = settings.value("TelephonyScript");
    settings.set("TelephonyScript", fnd::Json{{"answerAfter", 3}, {"talkFor", 42}});
    typeOnPad(*pad, "00000001");
    dial->dialKey()->simulateTap();
    // 120 loop seconds cover the scripted 3 seconds before the answer and the 42 seconds of talk.
    const bool rowed = tourWait(loop, [&] { return dial->hasLocalRows(); }, 120);
    settings.set("TelephonyScript", script.value_or(fnd::Json(nullptr)));
    if (!rowed) return camera.fail("the relay call from the pad left no local row");
    settleReplies();
    if (!camera.snapshot("sub-number-dial-local-row")) return false;

    // The info button of the second row opens a call detail, which is checked by type below.
    if (!tapRowInfo(*dial, 1)) return camera.fail("the dial screen shows no second row");
    loop.advance(kSettle);
    if (!std::dynamic_pointer_cast<XHCallDetailViewController>(nav->topViewController()))
        return camera.fail("the row's info button opened no call detail");
    if (!camera.snapshot("sub-number-dial-call-detail")) return false;
    nav->popViewController(false);
    loop.advance(kSettle);
    return true;
}

// The call detail of an outgoing call to a contact and that contact's detail, then the
// call detail of a missed call from a number in no contact and its bare-number detail.
bool tourSubNumberDetails(const std::shared_ptr<ui::NavigationController>& nav, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto formatter = NSDateFormatterCategory::defaultDateFormatter();
    // An empty login number when none is stored.
    const auto login = UserLoginDataManager::getLoginNum().value_or("");
    // Flag "1" is the outgoing case, with the login number as amdn and the party as bmdn; flag "3"
    // swaps them. The start time is now minus `ago` seconds: 3600 is an hour ago, 90000 is
    // twenty-five hours ago.
    const struct { const char* flag; const char* party; double ago; const char* duration; const char* name; } calls[] = {
        {"1", "13900000001", 3600, "75", "sub-number-call-detail"},
        {"3", "13511112222", 90000, "0", "sub-number-missed-call-detail"},
    };
    for (const auto& call : calls) {
        auto detail = XHCallDetailViewController::create();
        const bool outgoing = std::string(call.flag) == "1";
        detail->callData = fnd::Json{{"flag", call.flag},
                                     {"amdn", outgoing ? login : std::string(call.party)},
                                     {"bmdn", outgoing ? std::string(call.party) : login},
                                     {"start_time", formatter.string(fnd::Date::now().addingSeconds(-call.ago))},
                                     {"duration", call.duration}};
        nav->pushViewController(detail, false);
        loop.advance(kSettle);
        if (!camera.snapshot(call.name)) return false;
        // Row 0 of the detail table opens the party's contact detail, pushed on top of the call
        // detail.
        if (!detail->detailTable()->simulateTapRow({0, 0})) return camera.fail("the call detail's contact row");
        loop.advance(kSettle);
        if (!std::dynamic_pointer_cast<XHContactsDetailViewController>(nav->topViewController()))
            return camera.fail("the call detail opened no contact detail");
        if (!camera.snapshot(std::string(call.name) + "-contact")) return false;
        // The two pops remove the contact detail and the call detail this loop pushed.
        nav->popViewController(false);
        nav->popViewController(false);
        loop.advance(kSettle);
    }
    return true;
}

}  // namespace

// `label` names the state the tab is photographed in, giving pictures named home-<label>-N.
bool tourHomeTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto home = showHomeTab(delegate);
    if (!home) return camera.fail("the home tab is not the first tab");
    // The guide overlay is photographed only while it is unfinished; at most kPhaseCount taps are
    // made to step through it.
    if (const auto& guide = home->guideOperationView(); guide && !guide->isFinish()) {
        if (!camera.snapshot("home-guide")) return false;
        // Each tap at the screen's centre shows the overlay's next picture; the last one ends it.
        for (int i = 0; i < GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) guide->simulateTap();
        if (!guide->isFinish()) return camera.fail("the home guide took no taps");
        loop.advance(kSettle);
    }
    // Waits for the advertisement view, then up to kSettle more for its image to change from the
    // first one, so a loaded image that arrives in time is shown.
    tourWait(loop, [&] { return home->imgView() != nullptr; }, kReply);
    if (const auto& ad = home->imgView()) {
        const auto placeholder = ad->image();
        tourWait(loop, [&] { return ad->image() != placeholder; }, kSettle);
    }
    // Each screenful starts under the navigation area of the one before.
    const auto& table = home->tableView();
    // If the table were 600 high and the bar 64, each screenful would move 536 points.
    return photographTable(table, "home-" + label, camera, table->bounds().height() - MySuperViewController::kBarHeight);
}

bool tourHomeActions(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    auto home = showHomeTab(delegate);
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!home || !nav) return camera.fail("the home tab is not the first tab");

    // The number entry: the own number and the history a top-up page stored.
    PreferencesMgr::setRechargeHistoryNumber(std::string(kTourHistory));
    // The notification is posted after the history is written, for listeners that reread the
    // stored numbers.
    fnd::NotificationCenter::defaultCenter().post("RECHARGE_NUMBER_CHANGED");
    home->topUpButton()->simulateTap();
    loop.advance(kSettle);
    // tableViewShowType 1 marks the number entry as shown; any other value means the tap did not
    // open it.
    if (home->tableViewShowType() != 1) return camera.fail("the top-up button did not open the number entry");
    home->rechargeHistoryTableView()->textField()->simulateTyping("1381234");
    loop.advance(kSettle);
    if (!camera.snapshot("home-number-entry")) return false;
    home->rechargeHistoryTableView()->cancelButton()->simulateTap();
    loop.advance(kSettle);

    // A contact picked for the top-up page.
    home->contactButton()->simulateTap();
    loop.advance(kSettle);
    auto picker = std::dynamic_pointer_cast<ui::ContactListPicker>(home->presentedViewController());
    if (!picker) return camera.fail("the contact button did not present a picker");
    if (!camera.snapshot("home-contacts")) return false;
    std::size_t chosen = 0;
    // Chooses the first contact whose first number contains +86. When there is none, `chosen`
    // equals the count, and the selection below fails as an empty address book.
    for (; chosen < picker->contacts().size(); ++chosen)
        if (!picker->contacts()[chosen].phones.empty() &&
            picker->contacts()[chosen].phones.front().number.find("+86") != std::string::npos)
            break;
    if (!picker->simulateSelectContact(chosen)) return camera.fail("the address book has no contact to pick");
    loop.advance(kSettle);
    if (!camera.snapshot("home-contact-numbers")) return false;
    // The contact's first number is picked, which leads on to the top-up page photographed next.
    picker->simulateSelectPhone(0);
    loop.advance(kSettle);
    if (!camera.snapshot("home-recharge-page")) return false;
    nav->popToRootViewController(false);
    loop.advance(kSettle);

    // A tile's web page: the service tile.
    const auto layout = home->dataSource();
    // The service tile is a normalUrl item whose url contains xq_service; without one, the step is
    // logged and skipped.
    if (const auto tile = findItem(layout, [](const ActivityModel& item) {
            return item.actionType == "normalUrl" && item.url && item.url->find("xq_service") != std::string::npos;
        })) {
        if (!tapItem(home->tableView(), *tile)) return camera.fail("the service tile could not be tapped");
        loop.advance(kSettle);
        if (!camera.snapshot("home-tile-page")) return false;
        nav->popToRootViewController(false);
        loop.advance(kSettle);
    } else {
        fnd::AppLog::log("tour: no service tile on the home tab");
    }

    // "通信小号": the gateway's token and check, then the sub-number shell.
    if (const auto entry = findItem(layout, [](const ActivityModel& item) { return item.isNativeOfXiaoHao(); })) {
        // The home screen is fetched again after the pops above. The depth is taken just before
        // the tap, so a pushed shell shows up as growth of the stack.
        home = showHomeTab(delegate);
        const auto depth = nav->viewControllers().size();
        if (!tapItem(home->tableView(), *entry)) return camera.fail("the sub-number tile could not be tapped");
        auto& manager = ActivityManager::shareInstance();
        // The wait ends once the manager is no longer entering, whatever the outcome; the depth
        // check that follows tells whether the shell was pushed.
        tourWait(loop, [&] { return !manager.isEnteringXiaoHao(); }, kReply);
        loop.advance(kSettle);
        if (nav->viewControllers().size() > depth) {
            // The contacts first: the dial key marks the contact it calls, so after the
            // dial screen the contacts tab would no longer be empty.
            if (!camera.snapshot("home-sub-number") || !tourSubNumberContacts(nav, camera) ||
                !tourDialScreen(nav, camera) || !tourSubNumberDetails(nav, camera))
                return false;
            nav->popToRootViewController(false);
            loop.advance(kSettle);
        } else {
            fnd::AppLog::log("tour: the sub-number entry opened nothing (no gateway?)");
        }
    } else {
        fnd::AppLog::log("tour: no sub-number tile on the home tab");
    }
    // The home table is left scrolled to the top for the next tour.
    home->tableView()->setContentOffset({0, 0});
    return true;
}

bool tourNumberActivation(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    auto home = showHomeTab(delegate);
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!home || !nav) return camera.fail("the home tab is not the first tab");
    // The activation tile is told apart by isNativeOfNumberActivation; without one, the step is
    // logged and passes.
    const auto tile = findItem(home->dataSource(), [](const ActivityModel& item) { return item.isNativeOfNumberActivation(); });
    if (!tile) {
        fnd::AppLog::log("tour: no activation tile on the home tab");
        return true;
    }
    if (!tapItem(home->tableView(), *tile)) return camera.fail("the activation tile could not be tapped");
    loop.advance(kSettle);
    const auto form = std::dynamic_pointer_cast<NumberActivationViewController>(nav->topViewController());
    if (!form) return camera.fail("the activation tile did not open the activation form");
    if (!camera.snapshot("activation-form")) return false;

    // The number, the card's ICCID and a contact phone, typed; then "下一步".
    const std::pair<std::shared_ptr<ui::TextField>, const char*> fields[] = {
        {form->telephoneTextField(), kTourCardNumber},
        {form->iccidTextField(), kTourCardIccid},
        {form->secondContactInfoTextField(), kTourContactPhone},
    };
    // Each field takes focus before typing. Editing then ends, so the keyboard is not in the
    // filled-form picture.
    for (const auto& [field, text] : fields) {
        field->becomeFirstResponder();
        field->simulateTyping(text);
    }
    form->view()->endEditing(true);
    loop.advance(kSettle);
    if (!camera.snapshot("activation-form-filled")) return false;
    form->redBottomBtn()->simulateTap();
    // Waits while the card check runs. If the photo screen is not on top afterwards, the tour logs
    // that no server answered, returns to the root, and passes.
    tourWait(loop, [&] { return !form->isChecking(); }, kReply);
    loop.advance(kSettle);
    const auto photos = std::dynamic_pointer_cast<DucomentsTakingpicturesViewController>(nav->topViewController());
    if (!photos) {
        fnd::AppLog::log("tour: the card check opened nothing (no server?)");
        nav->popToRootViewController(false);
        loop.advance(kSettle);
        return true;
    }
    if (!camera.snapshot("activation-photos")) return false;

    // The three photos from the album, each through the source choice and the crop step.
    const auto& scroll = photos->scrollView();
    const auto bringIntoView = [&](const ui::View& view) {
        // Puts the view's top 20 points below the scroll view's top, clamped to the scrollable
        // range. A button at y 500, in content 1200 high with bounds 600, gives offset 480; a
        // button at y 10 gives 0.
        const double most = std::max(0.0, scroll->contentSize().height - scroll->bounds().height());
        scroll->setContentOffset({0, std::clamp(view.frame().y() - 20, 0.0, most)});
    };
    const std::shared_ptr<ui::Button> buttons[] = {photos->firstBtn(), photos->sencondBtn(), photos->thirdBtn()};
    for (std::size_t k = 0; k < 3; ++k) {
        bringIntoView(*buttons[k]);
        buttons[k]->simulateTap();
        loop.advance(kSettle);
        // Each picture tap must offer a sheet; button 1 of the newest sheet leads to the picker
        // checked below.
        const auto sheets = ui::ActionSheet::visibleSheets();
        if (sheets.empty()) return camera.fail("a picture tap did not offer the photo sources");
        if (k == 0 && !camera.snapshot("activation-photo-source")) return false;
        sheets.back()->simulateTapButton(1);
        loop.advance(kSettle);
        const auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(photos->presentedViewController());
        // The card's three photos are the album's last pictures.
        if (!picker || picker->albumCells().size() < 3) return camera.fail("the album does not hold the card's photos");
        if (k == 0 && !camera.snapshot("activation-album")) return false;
        // Photo k takes album cell size - 3 + k: with ten cells, indexes 7, 8 and 9 for the first,
        // second and third photo.
        picker->albumCells()[picker->albumCells().size() - 3 + k]->simulateTap();
        loop.advance(kSettle);
        if (picker->stage() != ui::ImagePickerController::Stage::Editing)
            return camera.fail("a picked photo did not reach the crop step");
        if (k == 0 && !camera.snapshot("activation-crop")) return false;
        picker->rightButton()->simulateTap();
        loop.advance(kSettle);
    }
    // The upload, the reading and the comparison; the success alert.
    if (!tourWait(loop, [&] { return !photos->hud(); }, kReply)) return camera.fail("the photo checks did not end");
    loop.advance(kSettle);
    const auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.empty()) return camera.fail("the photo checks ended without an alert");
    if (!camera.snapshot("activation-checked")) return false;
    // Button 0 closes the alert; isNextActive then tells whether the checks passed.
    alerts.back()->simulateTapButton(0);
    loop.advance(kSettle);
    if (!photos->isNextActive()) return camera.fail("the photo checks did not pass");
    bringIntoView(*photos->redBottomBtn());
    if (!camera.snapshot("activation-photos-done")) return false;

    // The liveness check with the local kit, then the result page.
    photos->redBottomBtn()->simulateTap();
    loop.advance(kSettle);
    const auto liveness = std::dynamic_pointer_cast<FaceRecognitionViewController>(nav->topViewController());
    const auto livenessKit =
        liveness ? std::dynamic_pointer_cast<kit::LocalLivenessCaptureController>(liveness->livenessController())
                 : nullptr;
    if (!livenessKit) return camera.fail("下一步 did not open the liveness check");
    if (!camera.snapshot("activation-liveness")) return false;
    // The system asks once for the camera; the user allows it.
    if (device::CaptureDevice::authorizationStatus() == device::AuthorizationStatus::NotDetermined) {
        // The permission is answered before start is tapped. The callback only records that an
        // answer came, so the answer itself is not checked here.
        auto answered = std::make_shared<bool>(false);
        device::CaptureDevice::requestAccess([answered](bool) { *answered = true; });
        tourWait(loop, [answered] { return *answered; }, kSettle);
    }
    livenessKit->startButton()->simulateTap();
    std::shared_ptr<JVRCertiSuccessViewController> result;
    // Waits up to kLivenessSeconds for the result page. On a timeout, the newest alert's message,
    // if any, is added to the failure.
    if (!tourWait(loop, [&] {
            result = std::dynamic_pointer_cast<JVRCertiSuccessViewController>(nav->topViewController());
            return result != nullptr;
        }, kLivenessSeconds)) {
        const auto alerts = ui::AlertView::visibleAlerts();
        return camera.fail("the liveness check did not end on the result page" +
                           (alerts.empty() ? std::string() : ": " + alerts.back()->message()));
    }
    // Waits for a safety level above zero so the result picture shows it; a timeout is not a
    // failure.
    tourWait(loop, [&] { return result->safetyLevel() > 0; }, kReply);
    loop.advance(kSettle);
    if (!camera.snapshot("activation-result")) return false;
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return true;
}

namespace {

// The turning banners of `view`'s tree.
void collectBanners(const ui::View& view, std::vector<std::shared_ptr<ui::CycleBanner>>& banners) {
    // Searches the whole tree depth first, banners' own subviews included. It keeps only banners
    // with more than one page that turn on their own.
    for (const auto& child : view.subviews()) {
        if (auto banner = std::dynamic_pointer_cast<ui::CycleBanner>(child);
            banner && banner->numberOfPages() > 1 && banner->isAutoScrolling())
            banners.push_back(std::move(banner));
        collectBanners(*child, banners);
    }
}

// Each turning banner of `view` brought, on the virtual clock, to the moment it turns
// onto its first page, so its picture shows the same page however long the tour
// waited for the server before it.
void settleBanners(const ui::View& view) {
    std::vector<std::shared_ptr<ui::CycleBanner>> banners;
    collectBanners(view, banners);
    auto& loop = fnd::RunLoop::main();
    constexpr double step = 0.05;
    for (const auto& banner : banners) {
        // Each phase is bounded by one full cycle plus a second: 3 pages at 2 seconds give 7 loop
        // seconds. The first loop waits for the banner to leave page 0, the second for its return,
        // so page 0 is shown just after it turns.
        const double cycle = banner->numberOfPages() * banner->autoScrollTimeInterval() + 1;
        for (double waited = 0; banner->currentIndex() == 0 && waited < cycle; waited += step) loop.advance(step);
        for (double waited = 0; banner->currentIndex() != 0 && waited < cycle; waited += step) loop.advance(step);
    }
}

}  // namespace

bool tourTopUpTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    if (!shell) return camera.fail("no main tab shell for the top-up tab");
    if (const auto nav = shell->navigationController()) nav->popToRootViewController(false);
    // Selects the third tab by index instead of tapping it.
    shell->changeSelectedIndexto(2);
    loop.advance(kSettle);
    const auto tab = std::dynamic_pointer_cast<TSVHomeViewController>(shell->currentVC());
    if (!tab) return camera.fail("the top-up tab is not the third tab");
    // The summary, the membership and the orders arrive; the refresh ends.
    tourWait(loop, [&] { return !tab->refreshHeader()->isRefreshing(); }, kReply);
    loop.advance(kSettle);
    const auto& table = tab->myTable();
    // The banner at the top shows its first page, just turned.
    TourCamera settled = camera;
    // A copy of the camera whose picture wait also settles the banners before each screenful. The
    // lambda holds `camera` by reference, so the copy is used only within this call.
    settled.waitForPictures = [&camera](const ui::TableView& shown) {
        if (camera.waitForPictures) camera.waitForPictures(shown);
        settleBanners(shown);
    };
    if (!photographTable(table, "top-up-" + label, settled)) return false;

    // An item without an address: the coming-soon message.
    if (const auto soon = findItem(tab->dataSource(), [](const ActivityModel& item) { return item.url && item.url->empty(); })) {
        // An item whose url is present but empty is the coming-soon case.
        if (!tapItem(table, *soon)) return camera.fail("the coming-soon item could not be tapped");
        // Photographed 0.3 loop seconds after the tap, before the longer settle.
        loop.advance(0.3);
        if (!camera.snapshot("top-up-coming-soon")) return false;
        loop.advance(kSettle);
        table->setContentOffset({0, 0});
    }
    return true;
}

bool tourWealthTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    if (!shell) return camera.fail("no main tab shell for the wealth tab");
    const auto nav = shell->navigationController();
    if (nav) nav->popToRootViewController(false);
    shell->changeSelectedIndexto(3);
    // Replies for the tab's data are settled before it is checked and photographed.
    settleReplies();
    const auto tab = std::dynamic_pointer_cast<WealthViewController>(shell->currentVC());
    if (!tab) return camera.fail("the wealth tab is not the fourth tab");
    if (!photographTable(tab->myTable(), "wealth-" + label, camera)) return false;
    const auto& header = tab->headerView();
    // When the eye button is hidden, the amounts cannot be toggled, and the step ends there as
    // passing.
    if (header->hideBtn()->isHidden()) return true;

    // The eye hides the amounts; a second tap shows them again.
    header->hideBtn()->simulateTap();
    loop.advance(kSettle);
    if (!camera.snapshot("wealth-amounts-hidden")) return false;
    header->hideBtn()->simulateTap();
    loop.advance(kSettle);

    // The header opens the my-wealth page.
    if (!nav) return camera.fail("the wealth tab has no navigation controller");
    const auto depth = nav->viewControllers().size();
    tab->onHeaderViewTapped();
    settleReplies();
    if (nav->viewControllers().size() <= depth) return camera.fail("the wealth header opened nothing");
    // Its layouts' pictures arrive before the picture is taken.
    if (const auto page = nav->topViewController(); page && camera.waitForPictures)
        for (const auto& child : page->view()->subviews())
            if (const auto list = std::dynamic_pointer_cast<ui::TableView>(child)) camera.waitForPictures(*list);
    // Before this picture, each table directly under the pushed page's view gets the camera's
    // picture wait.
    if (!camera.snapshot("my-wealth")) return false;
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return true;
}

bool tourWallet(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto home = showHomeTab(delegate);
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!home || !nav) return camera.fail("the home tab is not the first tab");
    const auto tile = findItem(home->dataSource(), [](const ActivityModel& item) { return item.isNativeOfWallet(); });
    if (!tile) {
        fnd::AppLog::log("tour: no wallet tile on the home tab");
        return true;
    }
    // The depth is taken before the tap, so a pushed wallet screen shows up as growth of the
    // stack.
    const auto depth = nav->viewControllers().size();
    if (!tapItem(home->tableView(), *tile)) return camera.fail("the wallet tile could not be tapped");
    settleReplies();
    if (nav->viewControllers().size() <= depth) return camera.fail("the wallet tile opened nothing");
    if (!camera.snapshot("wallet")) return false;
    nav->popToRootViewController(false);
    home->tableView()->setContentOffset({0, 0});
    loop.advance(kSettle);
    return true;
}

// Writes the fixture only when no address book file exists, so an existing one is kept. The
// numbers cover short ones, ones with a country code, ones with separators, and a contact without
// a name.
void seedRunAddressBook() {
    const auto path = device::SqliteAddressBook::defaultPath();
    if (fnd::AppPaths::fileExists(path)) return;
    const auto person = [](std::string family, std::string given, std::vector<std::string> numbers) {
        device::AddressBookContact contact;
        contact.familyName = std::move(family);
        contact.givenName = std::move(given);
        for (auto& number : numbers) contact.phones.push_back({0, device::ContactLabel::kMobile, std::move(number)});
        return contact;
    };
    const std::vector<device::AddressBookContact> contacts = {
        person("张", "三", {"5-67", "10086"}),
        person("李", "四", {"86 13812345678"}),
        person("长", "江", {"13900000001"}),
        person("曾", "小贤", {"+86 138-1234-5678"}),
        person("", "Adam", {"13700000002"}),
        person("", "bob", {"13600000003"}),
        person("", "Lee", {"010-6253-1234"}),
        person("", "", {"13500000004"}),
    };
    // A failed write is only logged; the tour goes on with whatever address book exists.
    if (!device::SqliteAddressBook::writeFixture(path, contacts))
        fnd::AppLog::log("the run command's address book could not be written");
}

// True once the tile's selection has been sent, not once a page opens. False when the home screen,
// a tile whose url contains urlPart, its cell or the grid's delegate is missing; the first
// matching tile is used.
bool openHomeTile(const AppDelegate& delegate, const std::string& urlPart) {
    const auto home = showHomeTab(delegate);
    if (!home) return false;
    // The layouts may have changed with the login: the table shows the current ones first.
    const auto table = home->tableView();
    table->reloadData();
    table->layoutIfNeeded();
    const auto tile = findItem(home->dataSource(), [&](const ActivityModel& item) {
        return item.url && item.url->find(urlPart) != std::string::npos;
    });
    if (!tile) return false;
    // Chosen as the grid's selection: the floating advertisement may lie over the tile.
    table->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, tile->first), ui::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<LayoutCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, tile->first)));
    const auto grid = cell ? cell->collectionView() : nullptr;
    const auto chooser = grid ? grid->delegate() : nullptr;
    if (!chooser) return false;
    // Calls the grid delegate's selection handler directly, with the tile's item in section 0.
    chooser->didSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(tile->second, 0));
    return true;
}

}  // namespace kvn
