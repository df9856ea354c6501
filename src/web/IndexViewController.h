#pragma once
// The web page screen: one of the carrier's pages in a web view under the red
// bar (title, back, share and "关闭"), with a thin progress bar and the page
// bridge. Openers set the address, maybe a title and a back mode, then push it,
// present it or embed its view.
//
// Which loads go through: the login pseudo-URL, as the top frame's own navigation
// on a carrier page, opens the login page (one at a time) and waits for its hand-back, the sign-in overlay sends its links to new screens, app-call
// links go to their handler. The back button walks the page history first; at
// its end, and for "关闭" and the page's "closeWindow", the back mode says where
// the screen goes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WebView.h"
#include "shell/MySuperViewController.h"
#include "web/PagePayments.h"

namespace ui {
class Image;
class JsBridge;
class ProgressView;
class View;
}  // namespace ui

namespace kvn {

class IndexDeviceBridge;
class MyOrderView;

// A screen that waits for a login screen's hand-back (the web page screen, the partner tab).
class IndexViewEndFinishing {
public:
    virtual ~IndexViewEndFinishing() = default;
    virtual void indexViewEndFinish(const std::string& tag) = 0;
};

class IndexViewController : public MySuperViewController,
                            public ui::WebViewDelegate,
                            public IndexViewEndFinishing,
                            public PagePaymentScreen {
public:
    // Back modes.
    static constexpr const char* kModeMessagePush = "mesStr";
    static constexpr const char* kModeMessageBack = "messBack";
    static constexpr const char* kModeVelmora = "velmora";
    static constexpr const char* kModeRecharge = "tsv";
    static constexpr const char* kModePaySuccess = "successPayResult";
    static constexpr const char* kModePayFailure = "failPayResult";
    static constexpr const char* kModeAdvertisement = "ADPUSH";
    static constexpr const char* kModeSignAward = "signAward";
    // Titles a page cannot replace.
    static constexpr const char* kKeptTitles[] = {"Korvena通信", "Halvetro"};

    static std::shared_ptr<IndexViewController> create();
    IndexViewController() = default;
    ~IndexViewController() override;

    // --- opening interface, set before the view loads ---
    std::optional<std::string> urlHome;
    std::optional<std::string> STitle;
    std::optional<std::string> mesStr;
    bool isMyOrder = false;
    std::optional<std::string> tagString;
    std::weak_ptr<IndexViewEndFinishing> SSdeleagte;

    const std::shared_ptr<ui::WebView>& indexWebView() const { return webView_; }
    const std::shared_ptr<ui::JsBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<ui::ProgressView>& progressBar() const { return progressBar_; }
    // The white strip of the forum list page; none elsewhere.
    const std::shared_ptr<ui::View>& forumStrip() const { return forumStrip_; }
    // The order chooser (opened with isMyOrder); none otherwise.
    const std::shared_ptr<MyOrderView>& orderMenu() const { return orderMenu_; }

    // --- fixed addresses (from the settings) ---
    static std::string baseAddress();
    static std::string loginPageAddress();
    static std::string messagePageAddress();
    static std::string signAwardPageAddress();
    static std::string allOrdersPageAddress();
    static std::string rechargePageAddress();
    static std::string forumLoginAddress();
    static std::string forumListAddress();
    static std::string loginPseudoUrl();
    // Whether the address is the login pseudo-URL (maybe with a path, "?" and a business code).
    static bool isLoginPseudoUrl(const std::string& url);

    // Presents a new web page screen for `address` modally over this one.
    void enterWebStr(const std::string& address);
    static std::string bussCodeUrl(const std::string& code);
    void indexViewEndFinish(const std::string& tag) override;
    // Shows the share button and hands the dictionary on to the sharing flow.
    void callUniShare(const fnd::Json& shareDictionary);
    void showShareButton();
    // The back button only pops this screen.
    void customLeftItem();

    // --- payments ("callUniPay", "alibabaPay") ---
    // The page's order with "pay_fee" rounded to cents (see kvn::notRoundPrice).
    static fnd::Json notRoundPrice(const std::string& orderText);
    // Opens the cashier for the page's order, rounded, through this screen's push.
    void goToUnifiedPayData(const std::string& orderText);
    // The direct Alipay payment with the payment fields below; the kit's own result
    // loads the result page into this screen's web view.
    void ClickedPay();
    // "alibabaPay": the cashier for the kinds that need a login, else the direct payment.
    void alibabaPay(const std::string& orderText);
    // "wxpay": a WeChat pay request the carrier's server prepared and signed.
    static void wxpay(const std::optional<std::string>& requestText);
    // This screen's direct Alipay payment: its fields and the last "OnlyAliPay" order.
    const PagePayment& payment() const { return payment_; }

    // PagePaymentScreen
    PagePayment& pagePayment() override { return payment_; }
    MySuperViewController& paymentScreen() override { return *this; }
    void openLoginPage() override;
    std::shared_ptr<ui::WebView> payResultWebView() override { return webView_; }

    // The page's close request ("closeWindow").
    void closeWindow();
    // The share dictionary the page set for the share button; none after a load start.
    const std::optional<fnd::Json>& shareDictionary() const { return shareDictionary_; }
    void setShareDictionary(std::optional<fnd::Json> dictionary) { shareDictionary_ = std::move(dictionary); }
    // The last message list built by "getMessage" / "setMsgRead".
    std::string messageList;
    // The last WeChat pay result handed to the page.
    std::optional<std::string> payResult;

    // --- the phone for the page (IndexDeviceBridge.cpp) ---
    // Makes the image callback for `side`: a picture's text goes to the page handler
    // "setFrontPic", "setBackPic" or "setHandPic"; other sides call nothing.
    void upShowImage(const std::string& side);
    // The document camera ("getCamera") and the album with its crop step ("getPhotoAlbum").
    void getCamera(const std::string& side);
    void getPhotoAlbum(const std::string& side);
    // The contact picker of the system version ("phoneBook").
    void showContactView();
    // Sets up locating and starts it when location services are on.
    void local_init();
    // The last known position, "longitude, latitude" ("0.000000, 0.000000" before a fix).
    std::string positionText();
    // Evaluates getCityResult('text') in the web view.
    void sendCityDataToJSWithStr(const std::string& text);
    // The picture at its own size with `overlay` stretched over `rect`.
    static std::shared_ptr<ui::Image> addImage(const std::shared_ptr<ui::Image>& image,
                                               const std::shared_ptr<ui::Image>& overlay, ui::Rect rect);
    // Hands "tel:" and the customer-service number to the application.
    void openPhone();
    IndexDeviceBridge& device();

    // Loads urlHome into the web view and makes a new bridge.
    void loadPage();
    // Sets the bar title.
    void setBarTitle(const std::string& title);

    // MySuperViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void rightBarButtonItemClick(ui::Button& sender) override;
    void close() override;

    // ui::WebViewDelegate
    bool shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) override;
    bool shouldLoadResponse(ui::WebView& view, const std::string& url, bool mainFrame) override;
    // The login pseudo-URL counts only as the top frame's own navigation on a carrier page.
    bool takesOnlyFromTopFrame(ui::WebView& view, const std::string& url) override;
    void takeTopFrameNavigation(ui::WebView& view, const ui::WebNavigationAction& action,
                                const std::optional<std::string>& topDocument) override;
    void didStartLoad(ui::WebView& view) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const ui::WebError& error) override;
    void didChangeProgress(ui::WebView& view, double progress) override;

private:
    enum class Exit { Back, Close, CloseWindow };
    void createWebView();
    void replaceWebView();
    void addOrderChooser();
    void exitByMode(Exit exit);
    void popOne(bool animated = true);
    void dismissSelf();
    static void popTabShellToRoot(bool animated);
    void openLoginForPseudoUrl(const std::string& address);
    void observeNotifications();
    bool diverts(const std::string& url) const;
    std::shared_ptr<IndexViewController> self();

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::JsBridge> bridge_;
    std::shared_ptr<ui::ProgressView> progressBar_;
    std::shared_ptr<ui::View> forumStrip_;
    std::shared_ptr<MyOrderView> orderMenu_;
    PagePayment payment_;
    std::shared_ptr<IndexDeviceBridge> device_;
    std::optional<fnd::Json> shareDictionary_;
    bool backOnlyPops_ = false;
    // The back button left while the screen slides away: the web view goes once it is gone.
    bool webViewLeavesWithScreen_ = false;
    bool observing_ = false;
    bool observingPay_ = false;
    bool showingFallback_ = false;
    std::uint64_t loadCount_ = 0;   // load starts, to drop late titles of older loads
    std::vector<fnd::ObserverToken> tokens_;
};

}  // namespace kvn
