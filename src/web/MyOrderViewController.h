#pragma once
// "我的订单": the user's orders, one carrier or partner page per category. A
// strip of eight categories under the bar (the menu button beside it opens a
// grid of the same eight over a dimmed screen) and one web view whose bridge
// has four handlers, among them the pay entries. Every address a page opens
// loads in the same web view.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "shell/MySuperViewController.h"
#include "web/PagePayments.h"

namespace ui {
class Button;
class JsBridge;
class Label;
class ScrollView;
class View;
class WebView;
}  // namespace ui

namespace kvn {

class MyOrderViewController : public MySuperViewController, public PagePaymentScreen {
public:
    static constexpr int kCategoryCount = 8;
    static constexpr double kStripHeight = 48;
    static constexpr double kStripButtonWidth = 72;
    static constexpr double kStripButtonHeight = 24;
    static constexpr double kStripPitch = 96;
    static constexpr double kStripLead = 24;
    static constexpr double kStripRightGap = 56;
    static constexpr double kPanelHeight = 208;
    static constexpr double kPanelHeaderHeight = 48;
    static constexpr double kGridButtonHeight = 20;
    static constexpr double kGridRowPitch = 44;
    static constexpr double kOverlayAlpha = 0.5;
    static constexpr int kStripTagBase = 1000;
    static constexpr int kGridTagBase = 2000;
    static constexpr const char* kTitle = "我的订单";
    static constexpr const char* kPanelText = "请选择要查看的订单类型";
    static constexpr const char* kHandlerNames[] = {"serverVersion", "callUniPay", "alibabaPay",
                                                    "copyContentToPasteboard"};

    static std::shared_ptr<MyOrderViewController> create();
    MyOrderViewController() = default;

    // The category titles, in order.
    static const std::array<const char*, kCategoryCount>& orderTypeArray();
    // The page of category `index` (empty for an index outside the eight).
    static std::string orderPageAddress(int index);

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::JsBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<ui::ScrollView>& strip() const { return strip_; }
    const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<ui::View>& overlay() const { return overlay_; }
    const std::shared_ptr<ui::View>& panel() const { return panel_; }
    const std::shared_ptr<ui::Button>& panelCloseButton() const { return closeButton_; }
    std::shared_ptr<ui::Button> stripButton(int index) const;
    std::shared_ptr<ui::Button> gridButton(int index) const;

    // Taps: a strip category, the menu button, a grid category, the panel's close.
    void stripButtonTapped(int index);
    void menuButtonTapped();
    void gridButtonTapped(int index);
    void closePanel();

    // Pushes a web page screen for `address` (the recharge page opens in mode "tsv").
    void enterWebStr(const std::string& address);
    // Loads `address` in this screen's web view.
    void enterWebView(const std::string& address);

    // --- payments, kept per screen ---
    static fnd::Json notRoundPrice(const std::string& orderText);
    void goToUnifiedPayData(const std::string& orderText);
    void alibabaPay(const std::string& orderText);
    void ClickedPay();
    const PagePayment& payment() const { return payment_; }

    // PagePaymentScreen
    PagePayment& pagePayment() override { return payment_; }
    MySuperViewController& paymentScreen() override { return *this; }
    void openLoginPage() override;
    std::shared_ptr<ui::WebView> payResultWebView() override { return webView_; }

    void viewDidLoad() override;

private:
    void buildStrip();
    void buildPanel();
    static void highlight(const std::vector<std::shared_ptr<ui::Button>>& buttons, int index);
    void registerHandlers();

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::JsBridge> bridge_;
    std::shared_ptr<ui::ScrollView> strip_;
    std::vector<std::shared_ptr<ui::Button>> stripButtons_;
    std::shared_ptr<ui::Button> menuButton_;
    std::shared_ptr<ui::View> overlay_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Button> closeButton_;
    std::vector<std::shared_ptr<ui::Button>> gridButtons_;
    PagePayment payment_;
};

}  // namespace kvn
