#pragma once
// The chat account of the app user: named after the login number, with the password
// all app users' accounts share (a setting). It registers the account on first use and
// logs it in and off. The account name is kept in user defaults ("username"), its
// password in the keychain; the customer-service account under "CSEM_cname".
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class EMIMHelper {
public:
    static constexpr const char* kUsernameKey = "username";
    static constexpr const char* kNicknameKey = "CSEM_nickname";
    static constexpr const char* kCnameKey = "CSEM_cname";
    static constexpr const char* kKeychainService = "com.korvena.chat";
    static constexpr const char* kKeychainAccount = "password";

    static EMIMHelper& defaultHelper();
    // A fresh helper read from the stores (between tests).
    static void reset();

    std::string appkey;
    std::string cname;
    std::string nickname;
    std::optional<std::string> username;
    std::optional<std::string> password;

    // Stored only when non-empty and different from the current value.
    void setNickname(const std::string& value);
    void setCname(const std::string& value);

    // Makes sure the app user's chat account is logged in; see the .cpp for the order.
    // Answers at once while the app user is logged out (NO) and while the kit is logged
    // in with the known pair (YES); a call while a login is under way joins it, and every
    // waiting completion is answered once, in call order.
    void loginEasemobSDK(std::function<void(bool success)> completion);
    bool isLoginSDK() const;
    // Logs the chat account off and forgets it, then registers the app with the kit again.
    // A login under way ends with NO at once; what its registration or login answers
    // later is not taken (nothing is stored).
    void asyncLogoffWithUnbindDeviceToke();
    // Reloads appkey, cname and nickname; forgets the stored pair.
    void refreshHelperData();

    bool isLoginUnderWay() const { return underWay_; }

    EMIMHelper();

private:
    bool pairKnown() const;
    void loadFields();
    void forgetPair();
    void registerAndLogin();
    void loginWithPair(bool afterRegistration);
    void finish(bool success);
    // Starts a new login attempt; answers of earlier ones are dropped.
    void beginAttempt();
    bool isCurrent(std::uint64_t attempt) const;

    bool underWay_ = false;
    std::vector<std::function<void(bool)>> waiting_;
};

}  // namespace kvn
