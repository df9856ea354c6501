#pragma once
// The WeChat app's client kit: registration of the app id with a description, whether
// the WeChat app is installed, pay requests, and the links by which the WeChat app
// returns to this app (a pay request's outcome comes back that way).
//
// WeChatClient::shared() is a LocalWeChatClient unless the app or a test installs another.
// Responses arrive on the main run loop.

#include <cstdint>
#include <memory>
#include <string>

namespace kit {

// What the WeChat app answered when it returned to this app.
struct WeChatResponse {
    enum class Type { Pay, Other };
    Type type = Type::Other;
    int errCode = 0;   // pay: 0 paid, -2 cancelled by the user, anything else failed
    std::string errStr;
};

// A pay request handed to the WeChat app (the prepay id of a unified order, signed).
struct WeChatPayReq {
    std::string appId;
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    std::uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
};

class WeChatDelegate {
public:
    virtual ~WeChatDelegate() = default;
    virtual void onResp(const WeChatResponse& response) = 0;
};

class WeChatClient {
public:
    virtual ~WeChatClient() = default;

    // Registers (or replaces) the app id ("wx" and 16 hexadecimal digits). False for an empty id.
    virtual bool registerApp(const std::string& appId, const std::string& description) = 0;
    virtual bool isWXAppInstalled() const = 0;
    // Opens the WeChat app with the pay request; false when it could not be opened.
    // The outcome comes back later through handleOpenURL as a pay response.
    virtual bool sendPayReq(const WeChatPayReq& request) = 0;
    // A link another app opened this app with: true when it is the WeChat app returning
    // (its scheme is the registered app id); the answer it carries goes to `delegate`.
    virtual bool handleOpenURL(const std::string& url, std::weak_ptr<WeChatDelegate> delegate) = 0;

    static std::shared_ptr<WeChatClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalWeChatClient.
    static void setShared(std::shared_ptr<WeChatClient> client);
};

}  // namespace kit
