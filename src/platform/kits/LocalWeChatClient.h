#pragma once
// The WeChat client of this machine: records every call and keeps the registered app id.
// The WeChat app is not installed unless a test or the tour says so (setWXAppInstalled).
//
// A returning link "<app id>://pay/?returnKey=…&ret=<code>" gives the delegate a pay
// response with that code (a missing or unreadable code counts as -1, failed); other
// links of the app id are claimed without a response.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/WeChatClient.h"

#include <mutex>

namespace kit {

class LocalWeChatClient : public WeChatClient {
public:
    explicit LocalWeChatClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared(),
                               bool wxAppInstalled = false);

    bool registerApp(const std::string& appId, const std::string& description) override;
    bool isWXAppInstalled() const override;
    bool handleOpenURL(const std::string& url, std::weak_ptr<WeChatDelegate> delegate) override;

    void setWXAppInstalled(bool installed);
    std::string appId() const;
    std::string appDescription() const;

private:
    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    std::string appId_;
    std::string description_;
    bool installed_ = false;
};

}  // namespace kit
