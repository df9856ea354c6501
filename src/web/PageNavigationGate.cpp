#include "web/PageNavigationGate.h"

#include <strings.h>

#include "core/WebBridgeOrigins.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "web/CallConfirmation.h"

namespace kvn {

void PageNavigationGate::install() { ui::setNonWebNavigationHandler(&PageNavigationGate::follow); }

bool PageNavigationGate::fromCarrierTopFrame(const ui::WebNavigationAction& action,
                                             const std::optional<std::string>& topDocument) {
    if (action.appStarted || !action.mainFrame || !action.sourceOrigin || !topDocument) return false;
    const auto topOrigin = ui::webOrigin(*topDocument);
    return topOrigin && *action.sourceOrigin == *topOrigin && WebBridgeOrigins::allows(*topOrigin);
}

void PageNavigationGate::follow(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument) {
    const std::string scheme = action.url.substr(0, action.url.find(':'));
    if (!action.appStarted && !(action.userGesture && fromCarrierTopFrame(action, topDocument))) {
        fnd::AppLog::log("web: a page's \"" + scheme + ":\" address refused (no tap in the top frame of a carrier page)");
        return;
    }
    if (strcasecmp(scheme.c_str(), "tel") == 0)
        CallConfirmation::ask(action.url);
    else
        ui::Application::shared().openURL(action.url);
}

}  // namespace kvn
