#pragma once
// The WeChat client of this machine: records every call and keeps the registered app id.
// The WeChat app is installed when the setting "WeChatInstalled" is true, unless a test
// says otherwise (setWXAppInstalled).
//
// A pay request plays the WeChat app: it goes to the sandbox's WeChat app
// ("PaymentAppsBase" + "/apps/wechat/pay"), whose answer "ret" is the outcome, and the
// app returns as WeChat does, by opening "<app id>://pay/?returnKey=&ret=<code>"
// (PaymentApps::openURL); an unreachable sandbox or an unreadable answer returns -1.
//
// A returning link "<app id>://pay/?returnKey=…&ret=<code>" gives the delegate a pay
// response with that code (a missing or unreadable code counts as -1, failed); other
// links of the app id are claimed without a response.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/WeChatClient.h"

#include <mutex>
#include <optional>

namespace kit {

class LocalWeChatClient : public WeChatClient {
public:
    explicit LocalWeChatClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared(),
                               std::optional<bool> wxAppInstalled = std::nullopt);

    bool registerApp(const std::string& appId, const std::string& description) override;
    bool isWXAppInstalled() const override;
    bool sendPayReq(const WeChatPayReq& request) override;
    bool handleOpenURL(const std::string& url, std::weak_ptr<WeChatDelegate> delegate) override;

    void setWXAppInstalled(bool installed);
    // The source application the WeChat app's return links come from.
    static constexpr const char* kSourceApplication = "com.tencent.xin";
    // The return link of a pay request's outcome.
    static std::string payReturnLink(const std::string& appId, int code);
    std::string appId() const;
    std::string appDescription() const;

private:
    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    std::string appId_;
    std::string description_;
    std::optional<bool> installed_;
};

}  // namespace kit
