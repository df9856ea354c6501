#pragma once
// The WeChat Pay merchant configurations (app id, merchant id, API key), all settings:
// the brand configuration ("WeChatPayBrandAppId", "WeChatPayBrandMchId",
// "WeChatPayBrandApiKey") for an order whose "pay_seller" is an object with the text
// "wechatPay" "xqtx"; the default configuration ("WeChatAppId", "WeChatPayMchId",
// "WeChatPayApiKey") otherwise. The API key is a secret: never logged.

#include <string>

#include "platform/foundation/Json.h"

namespace kvn {

struct WeChatPayConfiguration {
    static constexpr const char* kBrandSeller = "xqtx";

    std::string appId;
    std::string mchId;
    std::string apiKey;
    bool brand = false;

    // The configuration for an order's "pay_seller" value (any kind, or null).
    static WeChatPayConfiguration forSeller(const fnd::Json& paySeller);
};

}  // namespace kvn
