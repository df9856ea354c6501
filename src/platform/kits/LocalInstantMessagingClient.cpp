#include "platform/kits/LocalInstantMessagingClient.h"

#include "platform/crypto/Hex.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"

#include <cmath>
#include <filesystem>

namespace kit {

namespace {

constexpr const char* kKit = "IM";

// Every completion goes through the main dispatch queue, so none runs inside the method that was
// called.
void later(std::function<void()> block) { fnd::dispatch::main(std::move(block)); }

}  // namespace

LocalInstantMessagingClient::LocalInstantMessagingClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalInstantMessagingClient::registerSDKWithAppKey(const std::string& appKey,
                                                        const std::optional<std::string>& apnsCertName) {
    // A missing certificate name is recorded as null.
    recorder_->record(kKit, "registerSDKWithAppKey",
                      {appKey, apnsCertName ? fnd::Json(*apnsCertName) : fnd::Json(nullptr)});
    StoredMessagingClient::registerSDKWithAppKey(appKey, apnsCertName);
}

void LocalInstantMessagingClient::setIsAutoFetchBuddyList(bool autoFetch) {
    recorder_->record(kKit, "setIsAutoFetchBuddyList", {autoFetch});
    StoredMessagingClient::setIsAutoFetchBuddyList(autoFetch);
}

void LocalInstantMessagingClient::addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) {
    recorder_->record(kKit, "addDelegate");
    StoredMessagingClient::addDelegate(std::move(delegate));
}

void LocalInstantMessagingClient::removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) {
    recorder_->record(kKit, "removeDelegate");
    StoredMessagingClient::removeDelegate(delegate);
}

void LocalInstantMessagingClient::didFinishLaunchingWithOptions(const fnd::Json& launchOptions) {
    // This call is only recorded, not forwarded to the base client.
    recorder_->record(kKit, "didFinishLaunchingWithOptions", {launchOptions});
}

// Each life-cycle event is recorded under its own name with no arguments, and none is forwarded to
// the base client.
void LocalInstantMessagingClient::lifeCycle(const char* event) { recorder_->record(kKit, event); }

void LocalInstantMessagingClient::applicationDidEnterBackground() { lifeCycle("applicationDidEnterBackground"); }
void LocalInstantMessagingClient::applicationWillEnterForeground() { lifeCycle("applicationWillEnterForeground"); }
void LocalInstantMessagingClient::applicationDidFinishLaunching() { lifeCycle("applicationDidFinishLaunching"); }
void LocalInstantMessagingClient::applicationDidBecomeActive() { lifeCycle("applicationDidBecomeActive"); }
void LocalInstantMessagingClient::applicationWillResignActive() { lifeCycle("applicationWillResignActive"); }
void LocalInstantMessagingClient::applicationDidReceiveMemoryWarning() {
    lifeCycle("applicationDidReceiveMemoryWarning");
}
void LocalInstantMessagingClient::applicationWillTerminate() { lifeCycle("applicationWillTerminate"); }
void LocalInstantMessagingClient::applicationProtectedDataWillBecomeUnavailable() {
    lifeCycle("applicationProtectedDataWillBecomeUnavailable");
}
void LocalInstantMessagingClient::applicationProtectedDataDidBecomeAvailable() {
    lifeCycle("applicationProtectedDataDidBecomeAvailable");
}

void LocalInstantMessagingClient::bindDeviceToken(const fnd::Bytes& deviceToken) {
    // The token is recorded as hex text and not forwarded.
    recorder_->record(kKit, "bindDeviceToken", {crypto::toHex(deviceToken)});
}

void LocalInstantMessagingClient::didFailToRegisterForRemoteNotifications(const std::string& error) {
    recorder_->record(kKit, "didFailToRegisterForRemoteNotifications", {error});
}

// ---- the account ---------------------------------------------------------------------------------

void LocalInstantMessagingClient::addAccount(const std::string& username, const std::string& password) {
    // An existing account's password is replaced, and nothing is recorded.
    accounts_[username] = password;
}

bool LocalInstantMessagingClient::hasAccount(const std::string& username) const {
    return accounts_.contains(username);
}

// Each call queues one error. Registrations and logins consume their own queue front first, one
// error per attempt.
void LocalInstantMessagingClient::failNextRegistration(ImError error) { registrationErrors_.push_back(std::move(error)); }
void LocalInstantMessagingClient::failNextLogin(ImError error) { loginErrors_.push_back(std::move(error)); }
void LocalInstantMessagingClient::setSendError(std::optional<ImError> error) { sendError_ = std::move(error); }

void LocalInstantMessagingClient::asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                                          ImCompletion completion) {
    recorder_->record(kKit, "asyncRegisterNewAccount", {username});  // never the password
    std::optional<ImError> error;
    // The checks run in this order: a queued error, then an empty name or password, then a name
    // that is taken, and otherwise the account is created. A queued error wins even for a new
    // name, and no account is made. Example: registering "a" twice gives kAccountExists the second
    // time.
    if (!registrationErrors_.empty()) {
        error = registrationErrors_.front();
        registrationErrors_.pop_front();
    } else if (username.empty() || password.empty()) {
        error = ImError{ImError::kServerRefused, "empty account name or password"};
    } else if (accounts_.contains(username)) {
        error = ImError{ImError::kAccountExists, "account exists"};
    } else {
        // The account exists as soon as this method returns, so hasAccount is true before the
        // completion runs.
        accounts_[username] = password;
    }
    // The block never touches this, so it needs no alive check and still runs after the client is
    // destroyed.
    later([completion = std::move(completion), error] {
        if (completion) completion(error);
    });
}

void LocalInstantMessagingClient::asyncLoginWithUsername(const std::string& username, const std::string& password,
                                                         ImCompletion completion) {
    recorder_->record(kKit, "asyncLoginWithUsername", {username});
    std::optional<ImError> error;
    if (!loginErrors_.empty()) {
        error = loginErrors_.front();
        loginErrors_.pop_front();
    } else if (auto it = accounts_.find(username); it == accounts_.end() || it->second != password) {
        error = ImError{ImError::kAuthenticationFailed, "not authorized"};
    }
    // The result is decided now, but the login state changes only when the block runs. If the
    // client is gone by then, neither accountDidLogin nor the completion runs.
    later([this, alive = aliveToken(), username, completion = std::move(completion), error] {
        if (!*alive) return;
        if (!error) accountDidLogin(username);
        if (completion) completion(error);
    });
}

void LocalInstantMessagingClient::updatePushOptions(const PushOptions& options) {
    recorder_->record(kKit, "updatePushOptions", {options.displayStyle});
    StoredMessagingClient::updatePushOptions(options);
}

void LocalInstantMessagingClient::asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, ImCompletion completion) {
    recorder_->record(kKit, "asyncLogoffWithUnbindDeviceToken", {unbindDeviceToken});
    // Logoff always succeeds; the unbind flag is only recorded.
    later([this, alive = aliveToken(), completion = std::move(completion)] {
        if (!*alive) return;
        accountDidLogoff();
        if (completion) completion(std::nullopt);
    });
}

// The count is taken before anything else. The logoff is queued on the main queue before
// tellDelegates is called, and it runs only if the client is still alive.
std::size_t LocalInstantMessagingClient::accountEvent(void (InstantMessagingDelegate::*event)()) {
    const std::size_t count = delegateCount();
    later([this, alive = aliveToken()] {
        if (*alive) accountDidLogoff();
    });
    // The member pointer lets both account events share this code.
    tellDelegates([event](InstantMessagingDelegate& d) { (d.*event)(); });
    return count;
}

std::size_t LocalInstantMessagingClient::deliverLoginFromOtherDevice() {
    return accountEvent(&InstantMessagingDelegate::didLoginFromOtherDevice);
}

std::size_t LocalInstantMessagingClient::deliverRemovedFromServer() {
    return accountEvent(&InstantMessagingDelegate::didRemovedFromServer);
}

// ---- messages ------------------------------------------------------------------------------------

std::shared_ptr<Message> LocalInstantMessagingClient::deliverIncoming(const std::string& from, MessageBody body,
                                                                      fnd::Json ext, std::int64_t timestamp) {
    const auto me = loginUsername();
    // While logged out, nothing is built or stored.
    if (!me) return nullptr;
    auto message = std::make_shared<Message>();
    message->messageId = makeMessageId();
    message->from = from;
    message->to = *me;
    message->conversationChatter = from;
    // A timestamp of 0 means now in milliseconds. Example: a clock of 12.3456 s gives
    // llround(12345.6) = 12346.
    message->timestamp =
        timestamp ? timestamp : static_cast<std::int64_t>(std::llround(fnd::Clock::now() * 1000.0));
    message->deliveryState = kDelivered;
    message->messageBodies.push_back(std::move(body));
    // An ext that is not an object becomes an empty object.
    message->ext = ext.is_object() ? std::move(ext) : fnd::Json::object();
    receive(message);
    return message;
}

void LocalInstantMessagingClient::transmit(const std::shared_ptr<Message>& message, TransmitDone done) {
    // The message is recorded as sent even when the send is about to fail.
    sent_.push_back(message);
    // sendError_ is copied when transmit is called, so changing it afterwards does not affect this
    // send.
    later([error = sendError_, done = std::move(done)] { done(error); });
}

void LocalInstantMessagingClient::download(const MessageBody& body, bool, const std::string& folder,
                                           DownloadDone done) {
    std::optional<std::string> path;
    // The body's remote path is read as a file on this machine; anything else gives no path and
    // the error below.
    if (!body.remotePath.empty() && std::filesystem::is_regular_file(body.remotePath)) {
        std::error_code error;
        // A failure to create the folder is not checked here; it shows up as copy_file failing.
        std::filesystem::create_directories(folder, error);
        // The new message id prefix keeps repeated fetches of the same file from colliding.
        // Example: "/tmp/a.jpg" becomes "<folder>/<id>-a.jpg".
        const auto target = std::filesystem::path(folder) / (makeMessageId() + "-" +
                                                             std::filesystem::path(body.remotePath).filename().string());
        // With an error_code, copy_file returns false instead of throwing, which includes the case
        // where the target already exists.
        if (std::filesystem::copy_file(body.remotePath, target, error)) path = target.string();
    }
    later([path, done = std::move(done)] {
        // With no copy made, the fetch fails with kBadAttachment.
        if (path)
            done(path, std::nullopt);
        else
            done(std::nullopt, ImError{ImError::kBadAttachment, "nothing to fetch"});
    });
}

}  // namespace kit
