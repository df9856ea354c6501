/*
 * Runs the order screen: a horizontal strip of eight category buttons under the bar, a menu button
 * that opens a panel with the same categories in a three-column grid, and a web view filling the
 * rest of the screen. Tapping a category in either place highlights it and loads its address from
 * orderPageAddress in this screen's own web view, while enterWebStr instead pushes a new web page
 * screen. The page talks back through a bridge with four handlers, whose payment calls go to the
 * shared payment helpers. viewDidLoad builds the strip first, then the web view with its bridge
 * and first page, then the overlay and panel.
 */
#include "web/MyOrderViewController.h"

#include "core/BussCodeManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "web/IndexViewController.h"
#include "web/WebBridgeHandlers.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

constexpr double kMenuButtonSize = 24;
constexpr double kMenuButtonRightInset = 40;
constexpr double kButtonTop = 12;
constexpr double kCloseButtonSize = 16;
constexpr double kCloseButtonRightInset = 16;
constexpr double kCornerRadius = 12;
constexpr const char* kMenuImage = "common_ic_menu_grey_n";
constexpr const char* kCloseImage = "common_ic_close_grey_p";

// Screens 320 points wide or less get 13-point category text; wider ones get 14.
double categoryFontSize() { return ui::Screen::main().size().width > 320 ? 14 : 13; }

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// Gives the strip and the grid their shared rounded, clipped look; colours come later from
// highlight.
std::shared_ptr<ui::Button> categoryButton(const char* title, const ui::Rect& frame, int tag) {
    auto button = ui::Button::create(ui::ButtonType::Custom, frame);
    button->setTag(tag);
    button->setTitle(std::string(title));
    button->setFont(ui::Font::system(categoryFontSize()));
    button->setCornerRadius(kCornerRadius);
    button->setClipsToBounds(true);
    return button;
}

}  // namespace

std::shared_ptr<MyOrderViewController> MyOrderViewController::create() {
    return ui::ViewController::make<MyOrderViewController>();
}

// Titles follow orderPageAddress's index order: index 6 pairs with business code 0802 and index 7
// with 0206.
const std::array<const char*, MyOrderViewController::kCategoryCount>& MyOrderViewController::orderTypeArray() {
    static const std::array<const char*, kCategoryCount> titles = {
        "Korvena通信", "Tesvan", "Skelvor", "Rimoza商城", "Ostrel商城", "Dravosk", "Dalmeri跨境", "Lendaro"};
    return titles;
}

std::string MyOrderViewController::orderPageAddress(int index) {
    const std::string main = setting("ServerBase");
    const std::string finance = setting("FinanceBase");
    // Indexes 0 and 1 are plain main-server pages, 2 to 5 are full addresses wrapped by
    // getNewBussCodeUrlWith, and 6 and 7 are business codes; any other index gives an empty
    // address.
    switch (index) {
        case 0: return main + "/app/xq/html/order.html";
        case 1: return main + "/app/xq/html/allOrders.html";
        case 2: return BussCodeManager::getNewBussCodeUrlWith(finance + "/groupApp/myGiftOrder.do");
        case 3: return BussCodeManager::getNewBussCodeUrlWith(finance + "/kvnrz/order/orderList.do");
        case 4: return BussCodeManager::getNewBussCodeUrlWith(finance + "/groupApp/giftBuyOrderVOList.do");
        case 5: return BussCodeManager::getNewBussCodeUrlWith(setting("AirTravelWebBase") + "/m/account/showFlightOrder");
        case 6: return BussCodeManager::getBussCodeUrlWith("0802");
        case 7: return BussCodeManager::getBussCodeUrlWith("0206");
        default: return "";
    }
}

// ---- view ----

void MyOrderViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    setTitle(kTitle);
    createNavigationBarWithTitle(kTitle, true);
    buildStrip();

    const ui::Size screen = ui::Screen::main().size();
    // The web view starts under both the bar and the strip and runs to the bottom of the screen.
    const double top = kBarHeight + kStripHeight;
    webView_ = ui::WebView::create(ui::Rect::make(0, top, screen.width, screen.height - top));
    // The bridge and the first page exist only when there is a web view; without one the screen
    // logs and still builds the panel.
    if (webView_) {
        webView_->setBackgroundColor(ui::Color::lightGray());
        webView_->setScalesPageToFit(true);
        webView_->setBounces(false);
        view()->addSubview(webView_);
        bridge_ = makePageBridge(webView_);
        registerHandlers();
        // Loads category 0, the one highlight marks in both the strip and the grid.
        enterWebView(orderPageAddress(0));
    } else {
        fnd::AppLog::log("MyOrderViewController: no web view engine installed");
    }
    // The overlay and panel are added after the strip bar and the web view, so they come later in
    // the subview order.
    buildPanel();
}

void MyOrderViewController::buildStrip() {
    const double width = ui::Screen::main().size().width;
    // The white bar holds the scrolling strip and, outside it, the menu button, which stays put
    // while the strip scrolls.
    auto bar = ui::View::create(ui::Rect::make(0, kBarHeight, width, kStripHeight));
    bar->setBackgroundColor(ui::Color::white());
    view()->addSubview(bar);

    strip_ = ui::ScrollView::create(ui::Rect::make(0, 0, width - kStripRightGap, kStripHeight));
    strip_->setBounces(false);
    strip_->setShowsHorizontalScrollIndicator(false);
    strip_->setShowsVerticalScrollIndicator(false);
    strip_->setPagingEnabled(false);
    // The content is wide enough for all eight buttons at kStripPitch apart after a kStripLead
    // start; button i begins at kStripPitch · i + kStripLead.
    strip_->setContentSize(ui::Size{kStripPitch * kCategoryCount + kStripLead, kStripHeight});
    bar->addSubview(strip_);

    // The closures hold the screen weakly because the screen's own buttons keep them.
    std::weak_ptr<MyOrderViewController> weak = std::static_pointer_cast<MyOrderViewController>(shared_from_this());
    for (int i = 0; i < kCategoryCount; ++i) {
        auto button = categoryButton(orderTypeArray()[static_cast<std::size_t>(i)],
                                     ui::Rect::make(kStripPitch * i + kStripLead, kButtonTop, kStripButtonWidth,
                                                    kStripButtonHeight),
                                     kStripTagBase + i);
        button->addTarget([weak, i](ui::Control&) {
            if (auto screen = weak.lock()) screen->stripButtonTapped(i);
        }, ui::ControlEventTouchUpInside);
        strip_->addSubview(button);
        stripButtons_.push_back(button);
    }
    highlight(stripButtons_, 0);

    // The menu button sits in the bar itself, 40 from the right edge: on a 375-wide screen at x =
    // 335.
    menuButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - kMenuButtonRightInset, kButtonTop,
                                                                            kMenuButtonSize, kMenuButtonSize));
    menuButton_->setImage(ui::Image::named(kMenuImage));
    menuButton_->addTarget([weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->menuButtonTapped();
    }, ui::ControlEventTouchUpInside);
    bar->addSubview(menuButton_);
}

void MyOrderViewController::buildPanel() {
    const ui::Size screen = ui::Screen::main().size();
    std::weak_ptr<MyOrderViewController> weak = std::static_pointer_cast<MyOrderViewController>(shared_from_this());

    // The overlay takes touches without closing anything.
    overlay_ = ui::View::create(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
    overlay_->setBackgroundColor(ui::Color::rgba(0, 0, 0, kOverlayAlpha));
    overlay_->setHidden(true);
    view()->addSubview(overlay_);

    panel_ = ui::View::create(ui::Rect::make(0, kBarHeight, screen.width, kPanelHeight));
    panel_->setBackgroundColor(ui::Color::white());
    panel_->setHidden(true);
    view()->addSubview(panel_);

    auto header = ui::Label::create(ui::Rect::make(0, 0, screen.width, kPanelHeaderHeight));
    header->setText(kPanelText);
    header->setTextAlignment(ui::TextAlignment::Center);
    header->setFont(ui::Font::system(categoryFontSize()));
    header->setTextColor(ui::Color::hex(0x666666));
    panel_->addSubview(header);

    // The close button sits 16 in from the right and is centred vertically in the header, (header
    // height − 16) / 2 from its top.
    closeButton_ = ui::Button::create(
        ui::ButtonType::Custom,
        ui::Rect::make(screen.width - kCloseButtonRightInset - kCloseButtonSize, (kPanelHeaderHeight - kCloseButtonSize) / 2,
                       kCloseButtonSize, kCloseButtonSize));
    closeButton_->setImage(ui::Image::named(kCloseImage));
    closeButton_->addTarget([weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->closePanel();
    }, ui::ControlEventTouchUpInside);
    panel_->addSubview(closeButton_);

    // Three columns, each button centred in its third of the width.
    const double gap = (screen.width / 3 - kStripButtonWidth) / 2;
    for (int i = 0; i < kCategoryCount; ++i) {
        // Each button goes to column i % 3 and row i / 3: index 4 lands in the middle of the
        // second row, and the third row holds only indexes 6 and 7. If kStripButtonWidth were 85
        // on a 375-wide screen, gap = (125 − 85) / 2 = 20 and the columns would start at 20, 145
        // and 270.
        const double x = gap + (2 * gap + kStripButtonWidth) * (i % 3);
        const double y = kPanelHeaderHeight + kButtonTop + kGridRowPitch * (i / 3);
        auto button = categoryButton(orderTypeArray()[static_cast<std::size_t>(i)],
                                     ui::Rect::make(x, y, kStripButtonWidth, kGridButtonHeight), kGridTagBase + i);
        button->addTarget([weak, i](ui::Control&) {
            if (auto screen = weak.lock()) screen->gridButtonTapped(i);
        }, ui::ControlEventTouchUpInside);
        panel_->addSubview(button);
        gridButtons_.push_back(button);
    }
    highlight(gridButtons_, 0);
}

// Marks the button at index red with white text and every other one white with dark grey; an index
// outside buttons leaves none marked.
void MyOrderViewController::highlight(const std::vector<std::shared_ptr<ui::Button>>& buttons, int index) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const bool on = static_cast<int>(i) == index;
        buttons[i]->setBackgroundColor(on ? ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0) : ui::Color::white());
        buttons[i]->setTitleColor(on ? ui::Color::white() : ui::Color::darkGray());
    }
}

std::shared_ptr<ui::Button> MyOrderViewController::stripButton(int index) const {
    // Returns nullptr for any index outside the buttons built.
    return index >= 0 && index < static_cast<int>(stripButtons_.size()) ? stripButtons_[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

std::shared_ptr<ui::Button> MyOrderViewController::gridButton(int index) const {
    return index >= 0 && index < static_cast<int>(gridButtons_.size()) ? gridButtons_[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

// ---- choosing ----

void MyOrderViewController::stripButtonTapped(int index) {
    // A tap with no matching button does nothing.
    if (!stripButton(index)) return;
    highlight(stripButtons_, index);
    enterWebView(orderPageAddress(index));
}

void MyOrderViewController::menuButtonTapped() {
    if (overlay_) overlay_->setHidden(false);
    if (panel_) panel_->setHidden(false);
}

void MyOrderViewController::gridButtonTapped(int index) {
    if (!gridButton(index)) return;
    // The panel closes first, and then both the grid and the strip show the choice.
    closePanel();
    highlight(gridButtons_, index);
    // Scrolls the strip so the chosen button starts kStripLead from its visible left edge: index 3
    // scrolls by 3 · kStripPitch.
    if (strip_) strip_->setContentOffset(ui::Point{kStripPitch * index, 0});
    enterWebView(orderPageAddress(index));
    highlight(stripButtons_, index);
}

void MyOrderViewController::closePanel() {
    if (overlay_) overlay_->setHidden(true);
    if (panel_) panel_->setHidden(true);
}

// ---- pages ----

void MyOrderViewController::enterWebStr(const std::string& address) {
    auto page = IndexViewController::create();
    page->urlHome = address;
    // Only an exact match with the recharge page address puts the new screen in recharge mode.
    if (address == IndexViewController::rechargePageAddress()) page->mesStr = IndexViewController::kModeRecharge;
    pushViewController(page);
}

void MyOrderViewController::enterWebView(const std::string& address) {
    // Without a web view the request is dropped.
    if (webView_) webView_->loadRequest(address);
}

void MyOrderViewController::openLoginPage() { enterWebStr(IndexViewController::loginPageAddress()); }

// ---- payments ----

fnd::Json MyOrderViewController::notRoundPrice(const std::string& orderText) { return kvn::notRoundPrice(orderText); }

// Each payment call hands this screen and the order text to the shared helpers.
void MyOrderViewController::goToUnifiedPayData(const std::string& orderText) { openCashier(*this, orderText); }

// The kvn:: prefix makes the call reach the free function; unqualified, the name would find this
// member and call itself.
void MyOrderViewController::alibabaPay(const std::string& orderText) { kvn::alibabaPay(*this, orderText); }

void MyOrderViewController::ClickedPay() { payDirectlyWithAlipay(*this); }

// ---- bridge ----

void MyOrderViewController::registerHandlers() {
    // Handlers hold the screen weakly, since the screen owns the bridge that keeps them.
    std::weak_ptr<MyOrderViewController> weak = std::static_pointer_cast<MyOrderViewController>(shared_from_this());
    auto& bridge = *bridge_;
    bridge.registerHandler("serverVersion", bridgeServerVersion);
    // Both payment handlers respond with an empty string even when the screen is gone, and the
    // order text is empty when bridgeDataText gives nothing.
    bridge.registerHandler("callUniPay", [weak](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto screen = weak.lock()) screen->goToUnifiedPayData(bridgeDataText(data).value_or(""));
        respond(fnd::Json(""));
    });
    bridge.registerHandler("alibabaPay", [weak](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto screen = weak.lock()) screen->alibabaPay(bridgeDataText(data).value_or(""));
        respond(fnd::Json(""));
    });
    // Copies only non-empty text and never calls the responder.
    bridge.registerHandler("copyContentToPasteboard", [](const fnd::Json& data, const ui::JsResponder&) {
        const auto text = bridgeDataText(data);
        if (text && !text->empty()) ui::Pasteboard::general().setString(*text);
    });
}

}  // namespace kvn
