#pragma once
// The Alipay client of this machine: plays the Alipay app through the sandbox.
//
// payOrder posts the order string to the sandbox's Alipay app ("PaymentAppsBase" +
// "/apps/alipay/pay"), which checks its signature and answers the result dictionary
// ("resultStatus" "9000" paid, "6001" cancelled, "4000" failed; an unreachable sandbox
// or an unreadable answer is "6002", a network failure). The result then comes back
// as the app would bring it: to payOrder's callback, or, with the setting
// "AlipayReturn" "app", by the link "<scheme>://safepay/?<escaped JSON>" opened from the
// source application of the setting "AlipaySourceApplication" (PaymentApps::openURL).
//
// Each payment carries a return key of its own in its link; processOrderWithPaymentResult
// answers only a link whose key belongs to a payment still waiting for its result, so a
// payment gives one result, and a repeated or made-up link gives none.

#include "platform/kits/AlipayClient.h"
#include "platform/kits/CallRecorder.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kit {

// Made with std::make_shared: a payment's answer reaches the client only while it lives.
class LocalAlipayClient : public AlipayClient, public std::enable_shared_from_this<LocalAlipayClient> {
public:
    explicit LocalAlipayClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void payOrder(const std::string& orderString, const std::string& scheme, ResultCallback callback) override;
    void processOrderWithPaymentResult(const std::string& url, ResultCallback callback) override;
    void processAuth_V2Result(const std::string& url, ResultCallback callback) override;
    void processAuthResult(const std::string& url, ResultCallback callback) override;

    // The result a "safepay" link carries: its query, percent-decoded, as a JSON object
    // whose "memo" object is the result (the form the Alipay app uses), or the query
    // items "resultStatus" and "result"; none when neither is there.
    static std::optional<fnd::Json> resultOfLink(const std::string& url);
    // The return key a link of this kit carries; none for another link.
    static std::optional<std::string> returnKeyOfLink(const std::string& url);

private:
    void deliver(const std::string& scheme, const std::string& returnKey, const fnd::Json& result,
                 const ResultCallback& callback);
    bool takePending(const std::string& returnKey);

    std::shared_ptr<CallRecorder> recorder_;
    std::mutex mutex_;
    std::set<std::string> pending_;
};

}  // namespace kit
