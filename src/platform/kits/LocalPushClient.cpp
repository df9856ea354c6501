/*
 * Implements the push client with no service behind it: each public call is recorded through
 * CallRecorder, and the state a service would keep lives behind one mutex. `setup` decides
 * registration. A non-empty app key registers under an id stored in the user defaults;
 * registration-id requests made before `setup` wait in `waiting_` and are answered by it.
 * Callbacks and broadcasts are posted to the main run loop. The test hooks `presentNotification`
 * and `openNotification` go to the weakly held delegate, and `deliverMessage` only broadcasts.
 */
#include "platform/kits/LocalPushClient.h"

#include "platform/crypto/Hex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <random>

namespace kit {

namespace {

constexpr const char* kKit = "Push";
// `setBadge` accepts only 0 through this value, both ends included.
constexpr int kBadgeMax = 99999;
// Counted in bytes, not characters, so a non-ASCII character uses up as many of these as it has
// bytes.
constexpr std::size_t kAliasMaxBytes = 40;

void broadcast(const char* name, fnd::Json userInfo = nullptr) {
    // The name is copied into a std::string because the post runs later. The empty braces are the
    // post's second argument.
    fnd::dispatch::main([name = std::string(name), userInfo = std::move(userInfo)] {
        fnd::NotificationCenter::defaultCenter().post(name, {}, userInfo);
    });
}

// 19 lower-case hexadecimal digits, as the service's ids look.
std::string generateRegistrationId() {
    static constexpr char digits[] = "0123456789abcdef";
    // The random_device itself is the generator, and each of the 19 digits is drawn on its own.
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, 15);
    std::string id(19, '0');
    for (auto& c : id) c = digits[pick(source)];
    return id;
}

// The id kept in this home's user defaults, made on first use.
std::string storedRegistrationId() {
    auto& defaults = fnd::UserDefaults::standard();
    // An empty stored string counts as absent, so a new id is generated and overwrites it.
    if (auto stored = defaults.string(LocalPushClient::kRegistrationIdKey); stored && !stored->empty()) return *stored;
    std::string id = generateRegistrationId();
    defaults.set(LocalPushClient::kRegistrationIdKey, id);
    return id;
}

// Hands the registered delegate to `deliver` on the main run loop (nothing when it
// has gone by then). False, and nothing scheduled, when no delegate is registered.
bool deliverToDelegate(std::mutex& mutex, const std::weak_ptr<PushNotificationDelegate>& registered,
                       std::function<void(PushNotificationDelegate&)> deliver) {
    std::weak_ptr<PushNotificationDelegate> delegate;
    {
        // Only the weak pointer is copied under the lock. The expiry check and the delivery happen
        // without holding `mutex`.
        std::lock_guard lock(mutex);
        delegate = registered;
    }
    if (delegate.expired()) return false;
    fnd::dispatch::main([delegate, deliver = std::move(deliver)] {
        // The delegate is locked again when the task runs. If it died after the check, nothing is
        // delivered, even though true was already returned.
        if (auto target = delegate.lock()) deliver(*target);
    });
    return true;
}

}  // namespace

LocalPushClient::LocalPushClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalPushClient::registerForRemoteNotifications(int types, std::weak_ptr<PushNotificationDelegate> delegate) {
    // Only whether a live delegate was passed is recorded, not the delegate itself.
    const bool hasDelegate = !delegate.expired();
    recorder_->record(kKit, "registerForRemoteNotifications", {types, hasDelegate});
    std::lock_guard lock(mutex_);
    types_ = types;
    delegate_ = std::move(delegate);
}

void LocalPushClient::setup(const fnd::Json& launchOptions, const std::string& appKey, const std::string& channel,
                            bool apsForProduction, const std::optional<std::string>& advertisingIdentifier) {
    recorder_->record(kKit, "setup",
                      {launchOptions, appKey, channel, apsForProduction,
                       advertisingIdentifier ? fnd::Json(*advertisingIdentifier) : fnd::Json(nullptr)});
    // An empty app key leaves the client set up but unregistered, with no id, and it broadcasts
    // only the service-error notification.
    const bool registers = !appKey.empty();
    std::optional<std::string> id;
    if (registers) id = storedRegistrationId();

    std::vector<RegistrationIdCallback> waiting;
    {
        std::lock_guard lock(mutex_);
        setUp_ = true;
        registered_ = registers;
        registrationId_ = id;
        // Swapping empties `waiting_` under the lock, so each queued callback is answered exactly
        // once. Because `setUp_` is now true, later requests are answered directly instead of
        // queuing.
        waiting.swap(waiting_);
    }
    const int code = registers ? kPushResultOK : kPushResultNotRegistered;
    // Every queued callback gets the same code and its own copy of the id.
    for (auto& callback : waiting)
        fnd::dispatch::main([callback = std::move(callback), code, id] { callback(code, id); });

    // Posted in this order: setup, register, login.
    if (registers) {
        broadcast(kPushNetworkDidSetupNotification);
        broadcast(kPushNetworkDidRegisterNotification);
        broadcast(kPushNetworkDidLoginNotification);
    } else {
        broadcast(kPushServiceErrorNotification);
    }
}

std::optional<std::string> LocalPushClient::registrationID() const {
    std::lock_guard lock(mutex_);
    return registrationId_;
}

void LocalPushClient::registrationIDCompletionHandler(RegistrationIdCallback callback) {
    recorder_->record(kKit, "registrationIDCompletionHandler");
    // A null callback is recorded but neither queued nor answered.
    if (!callback) return;
    std::lock_guard lock(mutex_);
    // Before `setup`, the request waits and is later answered with whatever `setup` decides.
    if (!setUp_) {
        waiting_.push_back(std::move(callback));
        return;
    }
    const int code = registered_ ? kPushResultOK : kPushResultNotRegistered;
    // The id is captured now, so a later `setup` does not change this answer.
    fnd::dispatch::main([callback = std::move(callback), code, id = registrationId_] { callback(code, id); });
}

void LocalPushClient::crashLogON() { recorder_->record(kKit, "crashLogON"); }

void LocalPushClient::registerDeviceToken(const fnd::Bytes& deviceToken) {
    // The token is recorded as hex text and stored as raw bytes.
    recorder_->record(kKit, "registerDeviceToken", {crypto::toHex(deviceToken)});
    std::lock_guard lock(mutex_);
    deviceToken_ = deviceToken;
}

bool LocalPushClient::isValidAlias(const std::string& alias) {
    // The empty string passes, since the loop does not run; `changeAlias` turns it into a cleared
    // alias.
    if (alias.size() > kAliasMaxBytes) return false;
    for (unsigned char c : alias) {
        // Every byte from 0x80 up is accepted on its own. For example, "a b" and "a-b" fail on the
        // space and the hyphen.
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
        switch (c) {
            case '_': case '!': case '@': case '#': case '$': case '&':
            case '*': case '+': case '=': case '.': case '|':
                continue;
            default:
                return false;
        }
    }
    return true;
}

void LocalPushClient::changeAlias(const std::string& alias, AliasCallback callback) {
    const bool valid = isValidAlias(alias);
    {
        std::lock_guard lock(mutex_);
        // An invalid alias leaves the stored one unchanged.
        if (valid) alias_ = alias.empty() ? std::nullopt : std::optional<std::string>(alias);
    }
    if (!callback) return;
    const int code = valid ? kPushResultOK : kPushResultInvalidAlias;
    // The callback gets the alias text as passed, even when it was rejected.
    fnd::dispatch::main([callback = std::move(callback), code, alias] { callback(code, alias); });
}

void LocalPushClient::setAlias(const std::string& alias, AliasCallback callback) {
    recorder_->record(kKit, "setAlias", {alias});
    changeAlias(alias, std::move(callback));
}

void LocalPushClient::deleteAlias(AliasCallback callback) {
    recorder_->record(kKit, "deleteAlias");
    // The empty text is always valid, so deletion clears the alias and reports kPushResultOK with
    // "".
    changeAlias("", std::move(callback));
}

bool LocalPushClient::setBadge(int value) {
    recorder_->record(kKit, "setBadge", {value});
    // An out-of-range value is still recorded but does not change the badge.
    if (value < 0 || value > kBadgeMax) return false;
    std::lock_guard lock(mutex_);
    badge_ = value;
    return true;
}

void LocalPushClient::resetBadge() {
    recorder_->record(kKit, "resetBadge");
    std::lock_guard lock(mutex_);
    badge_ = 0;
}

void LocalPushClient::handleRemoteNotification(const fnd::Json& userInfo) {
    recorder_->record(kKit, "handleRemoteNotification", {userInfo});
}

void LocalPushClient::showLocalNotificationAtFront(const LocalNotification& notification,
                                                   const std::string& identifierKey) {
    recorder_->record(kKit, "showLocalNotificationAtFront", {notification.toJson(), identifierKey});
    std::lock_guard lock(mutex_);
    // Duplicates are kept. `identifierKey` is only recorded, not stored.
    shown_.push_back(notification);
}

bool LocalPushClient::presentNotification(const fnd::Json& userInfo) {
    // The recorder is captured by shared pointer so the delegate's completion handler can record
    // the options whenever it is called.
    return deliverToDelegate(mutex_, delegate_, [userInfo, recorder = recorder_](PushNotificationDelegate& target) {
        target.willPresentNotification(userInfo, [recorder](int options) {
            recorder->record(kKit, "willPresentNotificationCompleted", {options});
        });
    });
}

bool LocalPushClient::openNotification(const fnd::Json& userInfo) {
    return deliverToDelegate(mutex_, delegate_, [userInfo, recorder = recorder_](PushNotificationDelegate& target) {
        target.didReceiveNotificationResponse(userInfo, [recorder] {
            recorder->record(kKit, "didReceiveNotificationResponseCompleted");
        });
    });
}

void LocalPushClient::deliverMessage(const fnd::Json& userInfo) {
    // Needs no delegate and is not recorded.
    broadcast(kPushNetworkDidReceiveMessageNotification, userInfo);
}

bool LocalPushClient::isSetUp() const {
    std::lock_guard lock(mutex_);
    return setUp_;
}

int LocalPushClient::registeredTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

int LocalPushClient::badge() const {
    std::lock_guard lock(mutex_);
    return badge_;
}

std::optional<std::string> LocalPushClient::alias() const {
    std::lock_guard lock(mutex_);
    return alias_;
}

std::optional<fnd::Bytes> LocalPushClient::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

std::vector<LocalNotification> LocalPushClient::shownLocalNotifications() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace kit
