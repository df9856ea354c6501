#include "chat/EMIMHelper.h"

#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/InstantMessagingClient.h"

#include <memory>

namespace kvn {

namespace {

std::unique_ptr<EMIMHelper>& instance() {
    static std::unique_ptr<EMIMHelper> helper;
    return helper;
}

// The login attempt under way, process-wide: a kit's answer to an earlier attempt (one
// given up by a log-off, or made by a helper since replaced) finds another number here.
std::uint64_t gAttempt = 0;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// A text under `key`, or `fallback` written back when it is missing, empty or not text.
std::string loadOrDefault(const char* key, const std::string& fallback) {
    auto& defaults = fnd::UserDefaults::standard();
    auto value = defaults.string(key);
    if (value && !value->empty()) return *value;
    defaults.set(key, fallback);
    return fallback;
}

void setPushDisplayStyle() {
    auto kit = kit::InstantMessagingClient::shared();
    kit::PushOptions options = kit->pushOptions();
    options.displayStyle = 1;
    kit->updatePushOptions(options);
}

}  // namespace

EMIMHelper& EMIMHelper::defaultHelper() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!instance()) instance() = std::make_unique<EMIMHelper>();
    });
    if (!instance()) instance() = std::make_unique<EMIMHelper>();
    return *instance();
}

void EMIMHelper::reset() {
    ++gAttempt;
    instance() = std::make_unique<EMIMHelper>();
}

void EMIMHelper::beginAttempt() {
    ++gAttempt;
    underWay_ = true;
}

bool EMIMHelper::isCurrent(std::uint64_t attempt) const { return underWay_ && attempt == gAttempt; }

EMIMHelper::EMIMHelper() {
    loadFields();
    auto& defaults = fnd::UserDefaults::standard();
    username = defaults.string(kUsernameKey);
    password = fnd::Keychain::get(kKeychainService, kKeychainAccount);
}

void EMIMHelper::loadFields() {
    // The app key stays a setting: it is not written into the user defaults.
    appkey = setting("IMAppKey");
    cname = loadOrDefault(kCnameKey, setting("IMCustomerServiceAccount"));
    nickname = loadOrDefault(kNicknameKey, "");
}

void EMIMHelper::setNickname(const std::string& value) {
    if (value.empty() || value == nickname) return;
    nickname = value;
    fnd::UserDefaults::standard().set(kNicknameKey, value);
}

void EMIMHelper::setCname(const std::string& value) {
    if (value.empty() || value == cname) return;
    cname = value;
    fnd::UserDefaults::standard().set(kCnameKey, value);
}

bool EMIMHelper::pairKnown() const { return username && !username->empty() && password && !password->empty(); }

bool EMIMHelper::isLoginSDK() const { return kit::InstantMessagingClient::shared()->isLoggedIn() && pairKnown(); }

void EMIMHelper::forgetPair() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.remove(kUsernameKey);
    defaults.remove("password");  // where an older version kept it
    defaults.synchronize();
    fnd::Keychain::remove(kKeychainService, kKeychainAccount);
    username.reset();
    password.reset();
}

// In this order: a call during a login joins it; a logged-out app user gets NO; a pair of
// another login number is forgotten (the kit logged off first) and the current user
// registered; a logged-in kit with the known pair gets YES; a known pair logs in; no pair
// registers (1007 counts as success) and then logs in.
void EMIMHelper::loginEasemobSDK(std::function<void(bool)> completion) {
    if (underWay_) {
        waiting_.push_back(std::move(completion));
        return;
    }
    if (!UserLoginDataManager::isLogin()) {
        if (completion) completion(false);
        return;
    }
    auto kit = kit::InstantMessagingClient::shared();
    const std::string current = UserLoginDataManager::getLoginNum().value_or("");
    if (pairKnown() && *username != current) {
        beginAttempt();
        waiting_.push_back(std::move(completion));
        fnd::AppLog::log("chat: the stored account belongs to another login; registering the current one");
        forgetPair();
        if (kit->isLoggedIn())
            kit->asyncLogoffWithUnbindDeviceToken(false, [attempt = gAttempt](const auto&) {
                if (defaultHelper().isCurrent(attempt)) defaultHelper().registerAndLogin();
            });
        else
            registerAndLogin();
        return;
    }
    if (kit->isLoggedIn() && pairKnown()) {
        if (completion) completion(true);
        return;
    }
    beginAttempt();
    waiting_.push_back(std::move(completion));
    if (pairKnown())
        loginWithPair(false);
    else
        registerAndLogin();
}

void EMIMHelper::registerAndLogin() {
    username = UserLoginDataManager::getLoginNum().value_or("");
    password = setting("IMSharedPassword");
    kit::InstantMessagingClient::shared()->asyncRegisterNewAccount(
        *username, *password,
        [attempt = gAttempt, name = *username, secret = *password](const std::optional<kit::ImError>& error) {
            EMIMHelper& self = defaultHelper();
            if (!self.isCurrent(attempt)) return;  // given up: nothing is stored
            // The app user may have logged out, or another user in, while it ran.
            if (!UserLoginDataManager::isLogin() || UserLoginDataManager::getLoginNum().value_or("") != name) {
                fnd::AppLog::log("chat: a registration ended for a user no longer logged in; nothing stored");
                self.username = "";
                self.password = "";
                self.finish(false);
                return;
            }
            if (error && error->code != kit::ImError::kAccountExists) {
                fnd::AppLog::log("chat: registration failed (" + std::to_string(error->code) + ")");
                self.username = "";
                self.password = "";
                self.finish(false);
                return;
            }
            self.username = name;
            self.password = secret;
            auto& defaults = fnd::UserDefaults::standard();
            defaults.set(kUsernameKey, name);
            defaults.synchronize();
            fnd::Keychain::set(kKeychainService, kKeychainAccount, secret);
            self.loginWithPair(true);
        });
}

void EMIMHelper::loginWithPair(bool afterRegistration) {
    kit::InstantMessagingClient::shared()->asyncLoginWithUsername(
        username.value_or(""), password.value_or(""),
        [afterRegistration, attempt = gAttempt](const std::optional<kit::ImError>& error) {
            EMIMHelper& self = defaultHelper();
            if (!self.isCurrent(attempt)) return;
            if (error) {
                fnd::AppLog::log("chat: login failed (" + std::to_string(error->code) + ")");
                // After a registration the stores keep the pair, so the next launch retries.
                if (afterRegistration) {
                    self.username = "";
                    self.password = "";
                }
                self.finish(false);
                return;
            }
            setPushDisplayStyle();
            self.finish(true);
        });
}

void EMIMHelper::finish(bool success) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    underWay_ = false;
    for (auto& completion : waiting)
        if (completion) completion(success);
}

void EMIMHelper::asyncLogoffWithUnbindDeviceToke() {
    // The login under way, if any, is given up now: its callers hear NO, and the kit's
    // later answers to it are dropped.
    ++gAttempt;
    if (underWay_) finish(false);
    kit::InstantMessagingClient::shared()->asyncLogoffWithUnbindDeviceToken(false, [](const auto&) {
        EMIMHelper& self = defaultHelper();
        self.refreshHelperData();
        kit::InstantMessagingClient::shared()->registerSDKWithAppKey(self.appkey, std::nullopt);
    });
}

void EMIMHelper::refreshHelperData() {
    loadFields();
    forgetPair();
}

}  // namespace kvn
