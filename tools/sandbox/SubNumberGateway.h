#pragma once
// The sub-number gateway: plain JSON bodies POSTed to "/shotnum-api/gateway/v1"
// with the query "serviceName=...&methodName=...", replies {"respCode", "respMsg",
// "data"} with "respCode" "000000" on success.
//
// TokenService.getToken checks the app key and the signature the app sends:
// "appsecret" must be the Base64 text of the lower-case hexadecimal MD5 of
// timestamp + nonce + mdn + the shared secret. The timestamp is the app's wrapped
// 32-bit millisecond count, so it is signed but not compared with the clock.
// ShortNumberService.checkShortNum needs a token this gateway issued; an unknown
// or missing one gets "E100003", which sends the app to renew it.
//
// ShortNumberService.callB needs such a token too and a "bmdn"; it answers "xmdn",
// the next number of the calling subscriber's relay pool (the fixture's
// "subNumber"."relayPool"; none gives an empty "xmdn"), and remembers the call.
// While the subscriber's sub-number is switched off (its "powerOffFlag" is "0", as
// the personal-centre page's switch sets it), callB answers kPowerOffCode instead.
// ShortNumberService.sendCallLog needs such a token and the twelve text fields of a
// call report; the reports are kept in memory for tests, and each becomes an entry
// of the subscriber's call log (a new "calllogId", "flag" = "callFlag").
// ShortNumberService.getCallLogs answers the subscriber's call log: the fixture
// "calllogs" ("subscribers": number -> entries whose "daysAgo" and "time" place
// them relative to the day the sandbox started; a time of that day still to come
// is taken as the start moment, so each entry keeps one time) and the reported calls, newest first, only those that started after the
// "startTime" sent (all for ""), at most "getTotal"; "requestTime" is the
// sandbox's moment. ShortNumberService.delCallLogs ("type" "1", "data" [{"calllogId"}])
// removes the subscriber's entries; unknown ids are ignored, an empty one is refused.
// The last body of each method is kept in memory for tests; bodies are never logged.
//
// Other codes: "E100001" a body that is not a JSON object or lacks a field,
// "E100002" a wrong app key or signature, "E100004" an unknown service or method.
// Thread-safe.

#include "sandbox/SandboxAccounts.h"
#include "platform/foundation/Date.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxReply.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sandbox {

class SubNumberGateway {
public:
    static constexpr std::string_view kPath = "/shotnum-api/gateway/v1";
    static constexpr std::string_view kPowerOffCode = "E100006";

    SubNumberGateway(std::string appKey, std::string secret, SandboxAccounts& accounts,
                     const SandboxFixtures& fixtures);

    // The reply to one call; `service` and `method` come from the query.
    SandboxReply handle(const std::string& service, const std::string& method, const std::string& body) const;

    // Switches: every number check answers "E100003" whatever the token; every
    // token request answers "E100002".
    void setCheckRejectsTokens(bool on) { checkRejects_ = on; }
    void setTokenRequestFails(bool on) { tokenFails_ = on; }

    // How callB answers.
    enum class CallMode {
        Normal,
        EmptyRelay,      // "000000" with "xmdn" ""
        MalformedRelay,  // "000000" with "xmdn" "*#06#"
        Failure,         // "E100005" with "respMsg" "呼叫失败"
        NoBytes,         // an empty reply
        TokenAlwaysRejected,  // "E100003" every time
    };
    void setCallMode(CallMode mode) { callMode_ = mode; }

    struct Call {
        std::string mdn;   // the calling subscriber
        std::string bmdn;  // the number called
        std::string xmdn;  // the relay number handed out
    };
    std::vector<Call> calls() const;
    // The call reports received, oldest first.
    std::vector<fnd::Json> reports() const;
    // The last body received for the method ("getToken", "callB", ...); none before one.
    std::optional<std::string> lastBody(const std::string& method) const;
    // The subscriber a live token was issued for; none for a token this gateway does not know.
    std::optional<std::string> tokenNumber(const std::string& token) const { return accounts_.gatewayNumber(token); }

private:
    SandboxReply getToken(const fnd::Json& request) const;
    SandboxReply checkShortNum(const fnd::Json& request) const;
    SandboxReply callB(const fnd::Json& request) const;
    SandboxReply sendCallLog(const fnd::Json& request) const;
    bool poweredOff(const std::string& mdn) const;
    SandboxReply getCallLogs(const fnd::Json& request) const;
    SandboxReply delCallLogs(const fnd::Json& request) const;
    // The subscriber's whole call log, unordered; the caller holds the lock.
    std::vector<fnd::Json> callLogOf(const std::string& mdn) const;

    std::string appKey_;
    std::string secret_;
    SandboxAccounts& accounts_;
    const SandboxFixtures& fixtures_;
    fnd::Date logDay_;  // the fixture's call log is placed on this moment's calendar
    std::atomic<bool> checkRejects_{false};
    std::atomic<bool> tokenFails_{false};
    std::atomic<CallMode> callMode_{CallMode::Normal};
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
    mutable std::map<std::string, std::size_t> nextRelay_;  // per subscriber
    mutable std::map<std::string, std::string> lastBodies_;
    mutable std::vector<fnd::Json> reports_;
    mutable std::map<std::string, std::vector<fnd::Json>> reportedLogs_;  // per subscriber
    mutable std::map<std::string, std::set<std::string>> deletedLogs_;    // per subscriber
    mutable int nextLogId_ = 1;
};

}  // namespace sandbox
