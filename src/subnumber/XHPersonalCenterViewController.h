#pragma once
// The sub-number mode's third tab: the sub-number personal-centre page of the
// sub-number web host in a web view, signed on through the carrier's
// single-sign-on address. Every appearance starts a new web view on that page.
//
// The page's bridge has one handler, "turnoffXiaohao": the page passes a JSON
// text whose text "powerOffFlag" becomes the call state's power-off flag ("0":
// relay calls show the power-off alert). It acts only while the main-frame page
// is on the sub-number web host ("SubNumberWebBase").
//
// Loads: every address the page asks for goes to the app-call link handler
// (while the page shown is a carrier page); once the personal-centre page was
// asked for, the next address that is neither that page nor the number
// validation page also opens in a new web page screen over the sub-number mode,
// unless the app hands it elsewhere (an app-call link its handler took, a "tel:"
// address). Every load also goes on in the tab.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/WebView.h"
#include "shell/MySuperViewController.h"

namespace ui {
class JsBridge;
class ProgressView;
}  // namespace ui

namespace kvn {

class XHPersonalCenterViewController : public MySuperViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kTitle = "个人中心";
    static constexpr const char* kHandlerName = "turnoffXiaohao";
    static constexpr const char* kPersonalCenterPath = "/shotnum-webapp/user/webPersonalCenter.shtml";
    // Marker texts looked for in the addresses the page asks for.
    static constexpr const char* kPersonalCenterMarker = "shotnum-webapp/user/webPersonalCenter.shtml";
    static constexpr const char* kValidateNumberMarker = "shotnum-webapp/user/validateNumber.shtml";
    static constexpr uint32_t kBackgroundColor = 0xE7E7E7;
    static constexpr double kProgressHeight = 3;

    static std::shared_ptr<XHPersonalCenterViewController> create();
    XHPersonalCenterViewController() = default;
    ~XHPersonalCenterViewController() override;

    // The sub-number web host's personal-centre page.
    static std::string personalCenterAddress();
    // The single-sign-on address that leads to it.
    static std::string signOnAddress();

    const std::shared_ptr<ui::WebView>& myWebView() const { return webView_; }
    const std::shared_ptr<ui::JsBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    // Whether the last address the page asked for was the personal-centre page.
    bool personalCenterRequested() const { return requested_; }

    // The page's "turnoffXiaohao": stores a text "powerOffFlag" of the JSON text
    // `data` while the page shown is on the sub-number web host.
    void turnoffXiaohao(const fnd::Json& data);

    // MySuperViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void close() override;

    // ui::WebViewDelegate
    bool shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) override;
    void didChangeProgress(ui::WebView& view, double progress) override;

private:
    // A new web view and bridge on the signed-on personal-centre page.
    void startOver();
    // Whether the page shown in the tab is on the sub-number web host.
    bool showsSubNumberHost() const;

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::JsBridge> bridge_;
    std::shared_ptr<ui::ProgressView> progressView_;
    bool requested_ = false;
};

}  // namespace kvn
