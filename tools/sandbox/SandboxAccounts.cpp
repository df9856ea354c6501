/*
 * Holds the fixture's accounts and the carrier tokens, gateway tokens and web sessions issued for
 * them, all behind one mutex. load() replaces the account list, keeping only objects with a login
 * number, and drops issued carrier and gateway tokens. Lookups scan the list by one login-record
 * field through find(), which expects the lock held. Carrier tokens and web sessions map to login
 * numbers, and gateway tokens map to a number with an expiry on fnd::Clock.
 */
#include "sandbox/SandboxAccounts.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cstdio>

namespace sandbox {

namespace {

// Empty for a non-object, a missing key or a non-string value, so callers need not test the JSON's
// shape.
std::string textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string recordText(const fnd::Json& account, const char* key) {
    const auto it = account.find("loginRecord");
    return it == account.end() ? std::string() : textOf(*it, key);
}

}  // namespace

void SandboxAccounts::load(const fnd::Json& fixture) {
    std::vector<fnd::Json> accounts;
    // Filtered outside the lock, so the locked part is only the swap.
    if (const auto it = fixture.find("accounts"); it != fixture.end() && it->is_array())
        for (const auto& account : *it)
            if (account.is_object() && !recordText(account, "LOGIN_NBR").empty()) accounts.push_back(account);
    std::lock_guard lock(mutex_);
    accounts_ = std::move(accounts);
    // Tokens issued for the previous accounts are dropped with them.
    issued_.clear();
    gatewayTokens_.clear();
}

std::optional<fnd::Json> SandboxAccounts::find(const char* key, const std::string& value) const {
    // An empty value never matches; otherwise it would match any account whose field is missing,
    // since recordText returns empty for that.
    if (value.empty()) return std::nullopt;
    for (const auto& account : accounts_)
        if (recordText(account, key) == value) return account;
    return std::nullopt;
}

std::optional<fnd::Json> SandboxAccounts::byLoginNumber(const std::string& loginNumber) const {
    std::lock_guard lock(mutex_);
    return find("LOGIN_NBR", loginNumber);
}

bool SandboxAccounts::update(const std::string& loginNumber, const std::function<void(fnd::Json&)>& change) {
    std::lock_guard lock(mutex_);
    if (loginNumber.empty()) return false;
    for (auto& account : accounts_)
        if (recordText(account, "LOGIN_NBR") == loginNumber) {
            change(account);
            return true;
        }
    return false;
}

std::optional<fnd::Json> SandboxAccounts::byToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    // Tokens issued here are tried first, then the fixture's own TOKEN values.
    if (const auto it = issued_.find(token); it != issued_.end()) return find("LOGIN_NBR", it->second);
    return find("TOKEN", token);
}

std::optional<fnd::Json> SandboxAccounts::byUserId(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    return find("JVR_USER_ID", userId);
}

std::optional<std::string> SandboxAccounts::issueToken(const std::string& loginNumber) {
    std::lock_guard lock(mutex_);
    if (!find("LOGIN_NBR", loginNumber)) return std::nullopt;
    auto token = randomToken("sbx");
    issued_[token] = loginNumber;
    return token;
}

std::string SandboxAccounts::issueGatewayToken(const std::string& mdn) {
    std::lock_guard lock(mutex_);
    const double now = fnd::Clock::now();
    // Expired entries go first, and only while still at the cap is the soonest-expiring one
    // evicted, which with one lifetime for all is the earliest issued.
    std::erase_if(gatewayTokens_, [now](const auto& entry) { return entry.second.expires <= now; });
    while (gatewayTokens_.size() >= kMaxGatewayTokens) {
        auto oldest = std::min_element(gatewayTokens_.begin(), gatewayTokens_.end(),
                                       [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
        gatewayTokens_.erase(oldest);
    }
    auto token = randomToken("gw");
    gatewayTokens_[token] = GatewayToken{mdn, now + kGatewayTokenSeconds};
    return token;
}

std::optional<std::string> SandboxAccounts::gatewayNumber(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto it = gatewayTokens_.find(token);
    if (it == gatewayTokens_.end() || it->second.expires <= fnd::Clock::now()) return std::nullopt;
    return it->second.number;
}

void SandboxAccounts::revokeGatewayTokens() {
    std::lock_guard lock(mutex_);
    gatewayTokens_.clear();
}

std::optional<std::string> SandboxAccounts::openWebSession(const std::string& loginNumber) {
    std::lock_guard lock(mutex_);
    if (!find("LOGIN_NBR", loginNumber)) return std::nullopt;
    // The map is ordered by session text, so the entry dropped is the one with the smallest key.
    if (webSessions_.size() >= kMaxWebSessions) webSessions_.erase(webSessions_.begin());
    auto session = randomToken("web");
    webSessions_[session] = loginNumber;
    return session;
}

std::optional<std::string> SandboxAccounts::webSessionNumber(const std::string& session) const {
    std::lock_guard lock(mutex_);
    const auto it = webSessions_.find(session);
    if (it == webSessions_.end()) return std::nullopt;
    return it->second;
}

std::string SandboxAccounts::randomToken(const std::string& prefix) {
    // Two 64-bit draws as 16 hex digits each fill 32 characters plus the terminator, e.g. "sbx-"
    // followed by 32 hex digits; random_ is only drawn from with mutex_ held.
    char digits[33];
    std::snprintf(digits, sizeof digits, "%016llx%016llx", static_cast<unsigned long long>(random_()),
                  static_cast<unsigned long long>(random_()));
    return prefix + "-" + digits;
}

}  // namespace sandbox
