#pragma once
// What the local payment kits share: the sandbox that plays the payment apps, and the
// way those apps hand control back to this app.
//
// On the phone a payment app returns by opening one of this app's links. Here the
// local kits ask the sandbox's payment apps (setting "PaymentAppsBase") for the
// outcome and then open the return link through the hook below; the app runner sets
// it to the application's open-URL entry. Until it is set, return links go nowhere
// (logged).

#include <functional>
#include <string>

namespace kit {

class PaymentApps {
public:
    using OpenURL = std::function<void(const std::string& url, const std::string& sourceApplication)>;

    // The setting naming the sandbox that plays the payment apps.
    static constexpr const char* kBaseSetting = "PaymentAppsBase";

    static void setOpenURL(OpenURL hook);
    // Opens `url` as if `sourceApplication` had opened it; on the main run loop.
    static void openURL(const std::string& url, const std::string& sourceApplication);
    // The sandbox address of one payment app's route ("/apps/wechat/pay").
    static std::string address(const std::string& path);
};

}  // namespace kit
