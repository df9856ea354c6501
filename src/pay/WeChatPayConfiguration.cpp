/*
 * Chooses the brand or the default WeChat Pay settings by checking the seller value. It then reads
 * that set's three strings from the shared settings.
 */
#include "pay/WeChatPayConfiguration.h"

#include "platform/foundation/Settings.h"

namespace kvn {

WeChatPayConfiguration WeChatPayConfiguration::forSeller(const fnd::Json& paySeller) {
    bool brand = false;
    if (paySeller.is_object()) {
        auto it = paySeller.find("wechatPay");
        // A seller that is not an object, lacks "wechatPay", or holds a non-text value leaves
        // brand false, so a null seller gets the default settings.
        brand = it != paySeller.end() && it->is_string() && it->get_ref<const std::string&>() == kBrandSeller;
    }
    const auto& settings = fnd::Settings::shared();
    if (brand)
        return {settings.string("WeChatPayBrandAppId"), settings.string("WeChatPayBrandMchId"),
                settings.string("WeChatPayBrandApiKey"), true};
    return {settings.string("WeChatAppId"), settings.string("WeChatPayMchId"), settings.string("WeChatPayApiKey"),
            false};
}

}  // namespace kvn
