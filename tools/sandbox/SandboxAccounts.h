#pragma once
// The sandbox's subscribers and the tokens it has issued.
//
// Accounts come from the "accounts" fixture: each holds the login record the web
// login page would store ("loginRecord", with "LOGIN_NBR", "TOKEN", "JVR_USER_ID",
// "CUST_ID", ...) and the data the API serves for it ("userInfo" for the real-name
// info, or "userInfoMessage", a text sent as it stands). The fixture tokens are
// always valid; further carrier tokens are issued by issueToken(). Gateway tokens
// are issued by the gateway's token request and can all be revoked at once, so a
// client's renewal path runs. Thread-safe.

#include "platform/foundation/Json.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sandbox {

class SandboxAccounts {
public:
    // Takes the "accounts" array of the fixture; entries without a login number are skipped.
    void load(const fnd::Json& fixture);

    // The account whose login number, carrier token or account-system user id is given.
    std::optional<fnd::Json> byLoginNumber(const std::string& loginNumber) const;
    std::optional<fnd::Json> byToken(const std::string& token) const;
    std::optional<fnd::Json> byUserId(const std::string& userId) const;

    // Changes the stored account of a login number; false when there is none.
    bool update(const std::string& loginNumber, const std::function<void(fnd::Json& account)>& change);

    // A new carrier token for a known login number.
    std::optional<std::string> issueToken(const std::string& loginNumber);

    // Gateway tokens: issued for a number, valid for kGatewayTokenSeconds (clock time),
    // looked up, revoked all at once. At most kMaxGatewayTokens are kept (the oldest go).
    static constexpr double kGatewayTokenSeconds = 2 * 3600;
    static constexpr std::size_t kMaxGatewayTokens = 10000;
    std::string issueGatewayToken(const std::string& mdn);
    std::optional<std::string> gatewayNumber(const std::string& token) const;
    void revokeGatewayTokens();

    // Sessions of the carrier's web pages, opened by the single-sign-on entry for a
    // known login number; at most kMaxWebSessions are kept.
    static constexpr std::size_t kMaxWebSessions = 10000;
    std::optional<std::string> openWebSession(const std::string& loginNumber);
    std::optional<std::string> webSessionNumber(const std::string& session) const;

private:
    std::string randomToken(const std::string& prefix);
    std::optional<fnd::Json> find(const char* key, const std::string& value) const;

    mutable std::mutex mutex_;
    std::vector<fnd::Json> accounts_;
    std::map<std::string, std::string> issued_;         // carrier token -> login number
    struct GatewayToken {
        std::string number;
        double expires = 0;  // seconds since 1970
    };
    std::map<std::string, GatewayToken> gatewayTokens_;
    std::map<std::string, std::string> webSessions_;  // session -> login number
    std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace sandbox
