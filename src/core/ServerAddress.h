#pragma once
// The carrier server's address (the "ServerBase" setting) and the server paths the
// app names from more than one place.

#include <string>

namespace kvn {

class ServerAddress {
public:
    static constexpr const char* kLoginPagePath = "/app/xq/html/login.html";
    // Where the server hears of an Alipay payment.
    static constexpr const char* kAlipayNotifyPath = "/ecp/order/payNotifyAction!alipayNotify.do";

    // The "ServerBase" setting.
    static std::string host();
    // The server's login page.
    static std::string loginPage();
};

}  // namespace kvn
