#pragma once
// Small pieces the web page screen, its bridge handlers and the app-call links share.

#include <memory>
#include <optional>
#include <string>

#include "core/JsonFields.h"
#include "platform/foundation/Json.h"

namespace fnd {
struct Notification;
}

namespace ui {
class JsBridge;
class NavigationController;
class WebView;
struct WebError;
}  // namespace ui

namespace kvn {

// The navigation controller of the main tab shell; none before the shell exists.
std::shared_ptr<ui::NavigationController> tabShellNavigation();

// A bridge over `webView` that answers only pages of the "WebBridgeOrigins" origins.
std::shared_ptr<ui::JsBridge> makePageBridge(const std::shared_ptr<ui::WebView>& webView);

// Failed loads a page screen leaves as they are: cancelled (-999), host not found
// (-1003), reply not understood (-1017) and those the engine itself refused.
bool isIgnoredLoadError(const ui::WebError& error);
// Shows the app's own page for failed loads ("xq_index.html", its links relative to
// the resource folder); false when it is missing.
bool loadFallbackPage(ui::WebView& webView);

// The WeChat pay result a "ORDER_PAY_NOTIFICATION" brings for the page: "0" paid,
// "-2" cancelled, anything else (or nothing) "-1".
std::string weChatPayResult(const fnd::Notification& notification);
// The script that hands a pay result to the page: returnWX("code").
std::string returnWXScript(const std::string& code);

}  // namespace kvn
