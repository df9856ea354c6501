/*
 * Registers the cashier's handler with RoutingServices. A screen that is a
 * UnifiedPayViewController takes the result and the handler returns true; any other screen makes
 * it return false.
 */
#include "pay/PayServices.h"

#include "pay/UnifiedPayViewController.h"
#include "shell/RoutingServices.h"

namespace kvn {

void installPayServices() {
    RoutingServices::shared().cashierPayResult = [](ui::ViewController& screen, const std::optional<std::string>& url,
                                                    bool success) {
        auto* cashier = dynamic_cast<UnifiedPayViewController*>(&screen);
        if (!cashier) return false;
        // A missing URL becomes "" and is passed on to the result closure as it is.
        cashier->payResultUrl(url.value_or(""), success);
        return true;
    };
}

}  // namespace kvn
