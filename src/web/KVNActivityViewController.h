#pragma once
// The partner tab: the second tab of the main tab shell shows the carrier's
// partner programme page in a web view with a bridge of its own (eight
// handlers). The tab keeps to that page: a main-frame navigation anywhere else
// opens a new web page screen over the tab bar, through single sign-on when the
// user is logged in, and the login pseudo-URL opens the login page. While the
// partner page has history the tab shows full-page (no tab bar, back and
// "关闭"). Each appearance, and "关闭", starts the tab over with a new web view.
//
// Which navigations are decided where: one whose address holds the login
// pseudo-URL once it has started in the top frame (from a frame inside the page it
// goes nowhere), one the user or the app started when it starts; any other (a
// redirect, a script) when the main frame's response arrives. Frames inside the
// page load in place.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WebView.h"
#include "shell/MySuperViewController.h"
#include "web/IndexViewController.h"

namespace ui {
class JsBridge;
class ProgressView;
}  // namespace ui

namespace kvn {

class KVNActivityViewController : public MySuperViewController,
                                  public ui::WebViewDelegate,
                                  public IndexViewEndFinishing {
public:
    static constexpr const char* kPartnerPath = "halvetroPartner_view_order.do";
    static constexpr uint32_t kBackgroundColor = 0xEDEDED;
    // The web view's height below the bar, less the tab bar, at each start over.
    static constexpr double kStartHeightInset = 177;
    // The handler names in registration order.
    static constexpr const char* kHandlerNames[] = {"wxpay",         "setShareContent",   "callUniShare",
                                                    "makemoney",     "encrypDataWithdes", "decrypDataWithdes",
                                                    "goHomePage",    "serverVersion"};

    static std::shared_ptr<KVNActivityViewController> create();
    KVNActivityViewController() = default;
    ~KVNActivityViewController() override;

    // The finance host's "/groupApp/halvetroPartner_view_order.do".
    static std::string partnerPageAddress();

    const std::shared_ptr<ui::WebView>& MoneyWebView() const { return webView_; }
    const std::shared_ptr<ui::JsBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    const std::optional<fnd::Json>& shareDic() const { return shareDic_; }
    void setShareDic(std::optional<fnd::Json> dictionary) { shareDic_ = std::move(dictionary); }
    // The last WeChat pay result handed to the page ("0", "-2" or "-1").
    const std::optional<std::string>& resultNum() const { return resultNum_; }
    // Set when the fallback page is shown, until a later load finishes or the tab starts over.
    bool isFailLoadWithError() const { return isFailLoadWithError_; }

    // Shows the share button and shares the dictionary with this tab's bridge.
    void callUniShare(const fnd::Json& shareDictionary);
    void showShareButton();
    // Back and "关闭" in the bar (full-page mode).
    void customLeftItems();
    // A login page this tab pushed stored a login: back to the tab.
    void indexViewEndFinish(const std::string& tag) override;
    // Pushes a web page screen for `address` over the tab bar.
    void pushWebViewWithString(const std::string& address);

    // MySuperViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void rightBarButtonItemClick(ui::Button& sender) override;
    void close() override;

    // ui::WebViewDelegate
    bool shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) override;
    bool shouldLoadResponse(ui::WebView& view, const std::string& url, bool mainFrame) override;
    // An address that opens the login screen (the login pseudo-URL, or one that carries it
    // inside) counts only as the top frame's own navigation on a carrier page, as on the web
    // page screen.
    bool takesOnlyFromTopFrame(ui::WebView& view, const std::string& url) override;
    void takeTopFrameNavigation(ui::WebView& view, const ui::WebNavigationAction& action,
                                const std::optional<std::string>& topDocument) override;
    void didStartLoad(ui::WebView& view) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const ui::WebError& error) override;
    void didChangeProgress(ui::WebView& view, double progress) override;

private:
    // Appearance and "关闭": a new progress bar, web view and bridge on the partner page.
    void startOver();
    void observePayResults();
    void registerHandlers();
    // Whether a navigation to `url` stays in the tab.
    bool staysInTab(const std::string& url) const;
    // Whether `url` holds the login pseudo-URL anywhere: divert() opens the login page for it.
    static bool carriesLoginPseudoUrl(const std::string& url);
    // Opens `url` in a new web page screen over the tab bar.
    void divert(const std::string& url);
    void setWebViewHeight(double height);
    void setPageMode(bool fullPage);
    std::shared_ptr<KVNActivityViewController> self();

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::JsBridge> bridge_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::optional<fnd::Json> shareDic_;
    std::optional<std::string> resultNum_;
    bool isFailLoadWithError_ = false;
    bool showingFallback_ = false;
    std::uint64_t loadCount_ = 0;   // load starts, to drop late titles of older loads
    std::optional<fnd::ObserverToken> payObserver_;
};

}  // namespace kvn
