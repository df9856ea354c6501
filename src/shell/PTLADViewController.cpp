/*
 * Shows the local launch picture for the screen size at once, asks for the current advertisement
 * and then either enters the main shell or lays the advertisement over the picture with a skip
 * button and a countdown. viewDidLoad builds adView_ and sends the request; a usable reply goes
 * through firstItem to showAdvertisement, which adds the picture and the button and starts the
 * timer. Each tick runs removeADView, whose last tick runs theButtonClick, the same path as the
 * skip button: remove the views, stop the timer, call intoHome. Every callback holds the screen
 * weakly, so a released screen ignores late replies and ticks.
 */
#include "shell/PTLADViewController.h"

#include "core/BussCodeManager.h"
#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/PTLNavigationController.h"
#include "shell/RoutingServices.h"

namespace kvn {

namespace {

// Skip button geometry in points: the right edge sits 15 in from the screen's right edge and the
// top 35 down; width and height are both multiplied by the screen width over 320.
constexpr double kSkipRight = 15;
constexpr double kSkipTop = 35;
constexpr double kSkipWidth = 50;   // at a 320-point width; scales with the screen
constexpr double kSkipHeight = 27;
constexpr double kSkipFontSize = 14;
constexpr uint32_t kSkipTitleColor = 0xFFFFFF;

// "isurl" as the phone's boolValue reads it; a missing value, null or a value of
// another kind counts as false.
bool boolMember(const fnd::Json& object, const char* key) {
    const fnd::Json* value = jsonMember(object, key);
    return value && fnd::boolOf(*value).value_or(false);
}

}  // namespace

std::shared_ptr<PTLADViewController> PTLADViewController::create() { return make<PTLADViewController>(); }

PTLADViewController::~PTLADViewController() {
    // A screen released while its countdown runs (its root was replaced) stops it.
    stopCountdown();
}

// Only exact sizes match: 375 by 667 gives the 750-1334 picture, while any other size, such as 390
// by 844, falls back to the 640-960 one.
std::string PTLADViewController::launchImageName(double width, double height) {
    if (width == 320 && height == 480) return "启动广告图640-960";
    if (width == 320 && height == 568) return "启动广告图640-1136";
    if (width == 375 && height == 667) return "启动广告图750-1334";
    if (width == 414 && height == 736) return "启动广告图1242-2208";
    return "启动广告图640-960";
}

// Every value is sent as a string, the numeric ones included; only appVersion varies, coming from
// the bundle.
fnd::Json PTLADViewController::requestBody() {
    fnd::Json body = fnd::Json::object();
    body["acttype"] = "6";
    body["actchannel"] = "4";
    body["pagesize"] = "10";
    body["index"] = "0";
    body["appOs"] = "3";
    body["appVersion"] = fnd::Bundle::shortVersion();
    return body;
}

// Walks activityResp, then mapInfo, then actlist; a missing level at any step gives none. Items
// after the first are never looked at.
std::optional<fnd::Json> PTLADViewController::firstItem(const std::optional<fnd::Json>& reply) {
    if (!reply) return std::nullopt;
    const fnd::Json* response = jsonMember(*reply, "activityResp");
    const fnd::Json* mapInfo = response ? jsonMember(*response, "mapInfo") : nullptr;
    const fnd::Json* list = mapInfo ? jsonMember(*mapInfo, "actlist") : nullptr;
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    const fnd::Json& item = list->front();
    if (!item.is_object()) return std::nullopt;
    return item;
}

void PTLADViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Hidden without animation so the launch picture fills the screen from the first frame.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    secondsCountDown_ = kCountdownSeconds;

    const ui::Rect screen = ui::Screen::main().bounds();
    adView_ = ui::ImageView::create(screen);
    // Interaction stays on because the advertisement picture and the skip button are later added
    // inside this view.
    adView_->setUserInteractionEnabled(true);
    adView_->setImage(ui::Image::named(launchImageName(screen.width(), screen.height())));
    view()->addSubview(adView_);

    // Sent at load; the launch picture stays up until the reply decides what follows.
    getadimageFromNet();
}

void PTLADViewController::getadimageFromNet() {
    // The setting and the path are joined with no separator, so the path's leading slash is the
    // only one added.
    const std::string url = fnd::Settings::shared().string("ServerBase") + kActivityListPath;
    // Held weakly so a pending request does not keep a released screen alive.
    std::weak_ptr<PTLADViewController> weak = std::static_pointer_cast<PTLADViewController>(shared_from_this());
    PostHttpRequest::POSTRequestUrlStr(
        url, fnd::writeJson(requestBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto self = weak.lock();
            if (!self) return;
            // An empty body and a body from which no first item can be read are both treated as no
            // advertisement.
            const auto item = reply.empty() ? std::nullopt : firstItem(PostHttpRequest::getResultData(reply));
            if (!item) {
                fnd::AppLog::log("launch advertisement: none");
                self->intoHome();
                return;
            }
            self->showAdvertisement(*item);
        },
        [weak](const net::HttpError&) {
            auto self = weak.lock();
            if (!self) return;
            fnd::AppLog::log("launch advertisement: request failed");
            self->intoHome();
        });
}

void PTLADViewController::showAdvertisement(const fnd::Json& item) {
    // Kept so imageTapCliked can read actiontype.
    adData_ = item;
    auto self = std::static_pointer_cast<PTLADViewController>(shared_from_this());
    std::weak_ptr<PTLADViewController> weak = self;

    // No placeholder: the launch picture below shows until the picture arrives.
    adImageView_ = ui::ImageView::create(ui::Screen::main().bounds());
    // Without actpurl the view stays empty over the launch picture, and the countdown still runs.
    if (auto picture = jsonText(item, "actpurl")) adImageView_->setImageWithURL(*picture);
    // The picture is tappable only when isurl is false, missing or unreadable; acturl_ may still
    // be none, in which case a tap does nothing.
    if (!boolMember(item, "isurl")) {
        acturl_ = jsonText(item, "acturl");
        adImageView_->setUserInteractionEnabled(true);
        adImageView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer& tap) {
            if (auto strong = weak.lock()) strong->imageTapCliked(tap);
        }));
    }
    // Once the skip has run, adView_ is gone and the picture is made but never shown.
    if (adView_) adView_->addSubview(adImageView_);

    addSkipButton();
    startCountdown();
}

void PTLADViewController::addSkipButton() {
    // For a 375-point width the scale is 1.171875, so the button is about 58.6 by 31.6 and its
    // left edge sits at 375 − 15 − 58.6 ≈ 301.4.
    const double w = ui::Screen::main().size().width;
    const double scale = w / 320;
    timerBtn_ = ui::Button::create(ui::ButtonType::Custom);
    timerBtn_->setBackgroundImage(ui::Image::named("ad_jump_btn_nor"), ui::ControlStateNormal);
    timerBtn_->setBackgroundImage(ui::Image::named("ad_jump_btn_pre"), ui::ControlStateHighlighted);
    timerBtn_->setFrame(
        ui::Rect::make(w - kSkipRight - scale * kSkipWidth, kSkipTop, scale * kSkipWidth, scale * kSkipHeight));
    timerBtn_->setTitle("跳过");
    timerBtn_->setTitleColor(ui::Color::hex(kSkipTitleColor));
    timerBtn_->setFont(ui::Font::system(kSkipFontSize));
    std::weak_ptr<PTLADViewController> weak = std::static_pointer_cast<PTLADViewController>(shared_from_this());
    timerBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->theButtonClick();
        },
        ui::ControlEventTouchUpInside);
    if (adView_) adView_->addSubview(timerBtn_);
}

void PTLADViewController::startCountdown() {
    // Stops any earlier timer first so a second call never leaves two timers ticking.
    stopCountdown();
    secondsCountDown_ = kCountdownSeconds;
    std::weak_ptr<PTLADViewController> weak = std::static_pointer_cast<PTLADViewController>(shared_from_this());
    // Repeats every second; the run loop owns the timer and adTimer_ only observes it.
    adTimer_ = fnd::Timer::scheduled(1.0, true, [weak](fnd::Timer& timer) {
        auto self = weak.lock();
        if (!self) {
            // Invalidates here because a timer whose screen is gone would otherwise tick forever.
            timer.invalidate();
            return;
        }
        self->removeADView();
    });
}

void PTLADViewController::stopCountdown() {
    if (auto timer = adTimer_.lock()) timer->invalidate();
    adTimer_.reset();
}

void PTLADViewController::removeADView() {
    --secondsCountDown_;
    // Starting from 3, the ticks give 2, 1 and 0, so the skip runs on the third tick, about three
    // seconds after the reply; the skip stops the timer, so no tick follows.
    if (secondsCountDown_ == 0) theButtonClick();
}

void PTLADViewController::theButtonClick() {
    // intoHome may replace the window's root and release this screen, so a strong reference holds
    // it until the method returns.
    auto keep = shared_from_this();
    if (adView_) adView_->removeFromSuperview();
    if (timerBtn_) timerBtn_->removeFromSuperview();
    adView_.reset();
    stopCountdown();
    intoHome();
}

void PTLADViewController::imageTapCliked(ui::GestureRecognizer&) {
    // With no target address the tap does nothing and the countdown goes on.
    if (!acturl_ || acturl_->empty()) return;

    // Only an item whose actiontype is exactly "sso", shown while the user is logged in, has its
    // address rewritten by BussCodeManager.
    const bool sso = adData_ && jsonText(*adData_, "actiontype") == std::optional<std::string>("sso");
    const std::string urlHome =
        sso && UserLoginDataManager::isLogin() ? BussCodeManager::getNewBussCodeUrlWith(*acturl_) : *acturl_;
    const auto makeWebPage = RoutingServices::shared().makeWebPage;
    auto page = makeWebPage ? makeWebPage(urlHome, std::string(kWebPageBackMode), std::nullopt) : nullptr;
    if (!page) {
        // Without a page to open the countdown goes on, so the shell still follows.
        fnd::AppLog::log("launch advertisement: no web page screen");
        return;
    }
    // Stopped only once a page exists, so no tick can enter the shell while the web page is
    // showing.
    stopCountdown();
    PTLNavigationController::pushOn(navigationController(), page, true);
}

void PTLADViewController::intoHome() {
    // With no enterBeginPage set, nothing happens.
    if (const auto enterBeginPage = RoutingServices::shared().enterBeginPage) enterBeginPage();
}

}  // namespace kvn
