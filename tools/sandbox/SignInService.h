#pragma once
// The carrier's daily sign-in service as the sandbox plays it: the sign
// configuration (the prizes and their day counts, the server's date), each
// subscriber's sign record for the month (signed days, gift days, the totals)
// and the sign itself, once a day per subscriber.
//
// The configuration list takes no body but answers enciphered like the rest of
// the API. The date is the fixture's "systemTime" when it has one, so pictures
// of the sign-in screen stay put; else the machine's local date and time. A sign
// on a day already signed answers "CODE" "1003" with "rspErrCode" "7000".
// Thread-safe: the records live in SandboxAccounts, the switch is atomic.

#include "sandbox/CarrierApi.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxReply.h"

#include <atomic>
#include <string>
#include <string_view>

namespace sandbox {

class SignInService {
public:
    static constexpr std::string_view kConfigsPath = "/app/signConfigs/getsignconfigslist";
    static constexpr std::string_view kRecordPath = "/app/signConfigs/getUserSignInfo";
    static constexpr std::string_view kSignPath = "/app/signConfigs/sign";

    SignInService(const CarrierApi& api, const SandboxFixtures& fixtures, SandboxAccounts& accounts)
        : api_(api), fixtures_(fixtures), accounts_(accounts) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& body);

    // While on, every sign answers "CODE" "9999".
    void setSignFails(bool on) { signFails_ = on; }
    // "yyyy-MM-dd HH:mm:ss": the fixture's date, else now.
    std::string systemTime() const;

private:
    SandboxReply configs() const;
    SandboxReply record(const fnd::Json& request) const;
    SandboxReply sign(const fnd::Json& request);

    const CarrierApi& api_;
    const SandboxFixtures& fixtures_;
    SandboxAccounts& accounts_;
    std::atomic<bool> signFails_{false};
};

}  // namespace sandbox
