/*
 * Helpers for the web page screen: finding the tab shell's navigation, building a bridge that
 * answers only allowed origins, deciding which load errors to ignore, showing the bundled fallback
 * page, and turning a WeChat pay notification into the page's returnWX call.
 */
#include "web/WebSupport.h"

#include "core/JsonFields.h"
#include "core/WebBridgeOrigins.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

std::shared_ptr<ui::NavigationController> tabShellNavigation() {
    const auto& tabShell = RoutingServices::shared().tabShell;
    // An unset tabShell hook and a hook that returns null both give nullptr, so callers must check
    // the result.
    auto shell = tabShell ? tabShell() : nullptr;
    return shell ? shell->navigationController() : nullptr;
}

std::shared_ptr<ui::JsBridge> makePageBridge(const std::shared_ptr<ui::WebView>& webView) {
    return ui::JsBridge::create(webView, [](const std::string& origin) { return WebBridgeOrigins::allows(origin); });
}

bool isIgnoredLoadError(const ui::WebError& error) {
    // Every error from the WebKit domain is ignored whatever its code; errors from other domains
    // only for these three codes.
    return error.domain == ui::kWebKitErrorDomain || error.code == -999 || error.code == -1003 || error.code == -1017;
}

bool loadFallbackPage(ui::WebView& webView) {
    const auto path = fnd::Bundle::pathForResource("xq_index", "html");
    const auto html = path ? fnd::AppPaths::readFile(*path) : std::nullopt;
    if (!html) {
        fnd::AppLog::log("web: the fallback page xq_index.html is missing");
        return false;
    }
    // The trailing slash on the base address makes the page's relative links resolve inside the
    // resource folder.
    webView.loadHTMLString(*html, "file://" + fnd::Bundle::resourceRoot().string() + "/");
    return true;
}

std::string weChatPayResult(const fnd::Notification& notification) {
    const auto* code = std::any_cast<std::string>(&notification.object);
    // An object that is not a std::string, for example an int 0, also gives "-1".
    return code && (*code == "0" || *code == "-2") ? *code : "-1";
}

std::string returnWXScript(const std::string& code) { return "returnWX(" + fnd::writeJson(fnd::Json(code)) + ")"; }

}  // namespace kvn
