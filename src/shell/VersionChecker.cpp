/*
 * Talks to the server for two things through one shared instance. checkVersion posts the platform
 * code and bundle version, enciphered with the body key, and hands the reply's "data" object to
 * updateToNewVersion. That method stores the new-version flag and shows the throttled optional
 * alert or the forced one, and clickedButtonAtIndex opens the store page. refreshToken captures
 * the day text and login number, then posts the token. handleRefreshReply stores those captured
 * values only when the reply code counts as success. Reply callbacks reach the checker through
 * weak pointers.
 */
#include "shell/VersionChecker.h"

#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/NSDateCategory.h"
#include "core/NSDateFormatterCategory.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "shell/AppDelegate.h"

#include <cstdint>
#include <utility>

namespace kvn {

namespace {

constexpr const char* kAlertTitle = "更新提示";

// The setting is read at each call, so the next request uses whatever value the setting holds at
// that moment.
std::string apiUrl(const char* path) { return fnd::Settings::shared().string("ServerBase") + path; }

}  // namespace

std::shared_ptr<VersionChecker> VersionChecker::shared() {
    // Made by make_shared so that weak_from_this, used by the callbacks and the alerts, yields a
    // pointer that can be locked.
    static const std::shared_ptr<VersionChecker> instance = std::make_shared<VersionChecker>();
    return instance;
}

// ---- version check ------------------------------------------------------------------------

void VersionChecker::checkVersion() {
    fnd::Json body = fnd::Json::object();
    body["os"] = std::to_string(kPlatformCode);
    body["version"] = fnd::Bundle::shortVersion();
    // The JSON text goes through base64StringFromText with the body key, and the resulting text's
    // bytes become the request body.
    const std::string cipherText = CommonFunc::base64StringFromText(fnd::writeJson(body), CommonFunc::bodyKey());

    net::HttpRequest request;
    request.method = "POST";
    request.url = apiUrl(kUpdateInfoPath);
    request.headers.emplace_back("Content-Type", "application/json");
    request.timeoutSeconds = kVersionCheckTimeout;
    request.body = fnd::Bytes(cipherText.begin(), cipherText.end());

    // The callback holds only a weak pointer and does nothing once the checker is gone.
    std::weak_ptr<VersionChecker> weak = weak_from_this();
    net::HttpClient::shared().send(
        std::move(request), [weak](std::optional<net::HttpResponse> response, std::optional<net::HttpError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (error || !response) {
                fnd::AppLog::log("version check failed: " + (error ? error->description : std::string("no reply")));
                return;
            }
            // Any status: the body is read the same way, and a body that does not
            // decipher to an object shows nothing.
            const auto reply = PostHttpRequest::getResultData(response->body);
            if (!reply || !reply->is_object()) {
                fnd::AppLog::log("version check: the reply is not an enciphered JSON object");
                return;
            }
            // A missing or non-object "data" is passed on as none, so no flag value and no alert
            // follow from it.
            const auto it = reply->find("data");
            self->updateToNewVersion(it != reply->end() && it->is_object() ? std::optional<fnd::Json>(*it)
                                                                            : std::nullopt);
        });
}

void VersionChecker::updateToNewVersion(const std::optional<fnd::Json>& data) {
    // The flag is stored whatever it holds, before any alert decision.
    const auto hasNew = jsonText(data, "hasNew");
    PreferencesMgr::setHasNewVersion(hasNew);
    if (hasNew != "1") return;

    const auto mustUpdate = jsonText(data, "mustUpdate");
    const std::string message = jsonText(data, "message").value_or("");
    // An offer without a version text is throttled under "".
    const std::string version = jsonText(data, "version").value_or("");

    // An absent mustUpdate, or any value other than "0" or "1", shows no alert.
    if (mustUpdate == "0") {
        if (!needToCheckVersion(version)) return;
        // Record the showing first: entries of other offered versions are dropped.
        auto& defaults = fnd::UserDefaults::standard();
        fnd::Json times = fnd::Json::array();
        if (const auto record = defaults.dictionary(kThrottleKey)) {
            const auto it = record->find(version);
            if (it != record->end() && it->is_array()) times = *it;
        }
        times.push_back(getNowTimeString());
        // Example: a stored record {"2.1": [t1]} becomes {"2.2": [now]} when "2.2" is offered, and
        // {"2.1": [t1, now]} when "2.1" is offered again.
        fnd::Json record = fnd::Json::object();
        record[version] = std::move(times);
        defaults.set(kThrottleKey, record);
        defaults.synchronize();

        auto alert = ui::AlertView::create(kAlertTitle, message, weak_from_this(), std::string("取消更新"),
                                           {"立即更新"});
        alert->setTag(kOptionalAlertTag);
        alert->show();
    } else if (mustUpdate == "1") {
        // No throttle: every check that answers "1" shows it again.
        auto alert = ui::AlertView::create(kAlertTitle, message, weak_from_this(), std::nullopt, {"升级"});
        alert->setTag(kForcedAlertTag);
        alert->show();
    }
}

bool VersionChecker::needToCheckVersion(const std::string& version) const {
    const auto record = fnd::UserDefaults::standard().dictionary(kThrottleKey);
    if (!record) return true;
    const auto it = record->find(version);
    // A version with no entry passes, so its first offer always shows.
    if (it == record->end()) return true;
    // The latest showing is last; anything unreadable counts as shown just now.
    std::int64_t days = 0;
    if (it->is_array() && !it->empty() && it->back().is_string()) {
        if (const auto shown = NSDateFormatterCategory::defaultDateFormatter().date(it->back().get<std::string>()))
            days = NSDateCategory::distanceInDaysToDate(*shown, fnd::Date::now());
    }
    // Example: a latest showing three days ago gives 3 and the alert shows again; two days ago
    // gives 2 and it waits.
    return days > 2;
}

std::string VersionChecker::getNowTimeString() {
    return NSDateFormatterCategory::defaultDateFormatter().string(fnd::Date::now());
}

void VersionChecker::updateVersion() {
    const std::string url = fnd::Settings::shared().string(kAppStoreUrlSetting);
    // Without the store-page setting nothing is opened.
    if (url.empty()) return;
    ui::Application::shared().openURL(url);
}

void VersionChecker::clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // On the optional alert only button 1 opens the store page; on the forced alert any button
    // does.
    if (alertView.tag() == kOptionalAlertTag && buttonIndex == 1) updateVersion();
    if (alertView.tag() == kForcedAlertTag) updateVersion();
}

// ---- token refresh ------------------------------------------------------------------------

void VersionChecker::refreshToken() {
    // These are captured before the token check, so they change even when no request is sent.
    refreshDay_ = AppDelegate::dayText(fnd::Date::now());
    refreshNumber_ = UserLoginDataManager::getLoginNum();

    const auto token = UserLoginDataManager::getToken();
    // With no token, or an empty one, nothing is sent and the stored day and number stay as they
    // were.
    if (!token || token->empty()) return;

    fnd::Json body = fnd::Json::object();
    body["token"] = *token;
    std::weak_ptr<VersionChecker> weak = weak_from_this();
    PostHttpRequest::POSTRequestUrlStr(
        apiUrl(kRefreshTokenPath), fnd::writeJson(body), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            // Success goes through the weak pointer to handleRefreshReply; a failure is only
            // logged.
            if (auto self = weak.lock()) self->handleRefreshReply(reply);
        },
        [](const net::HttpError& error) { fnd::AppLog::log("token refresh failed: " + error.description); });
}

void VersionChecker::handleRefreshReply(const fnd::Bytes& reply) {
    const auto envelope = PostHttpRequest::getResultData(reply);
    // A refused reply logs its CODE and leaves the stored values untouched.
    if (!PostHttpRequest::getRespCodeisSuccess(envelope)) {
        fnd::AppLog::log("token refresh refused: " + jsonText(envelope, "CODE").value_or("no code"));
        return;
    }
    // The values of the latest request sent, as two quick returns may overlap.
    auto& defaults = fnd::UserDefaults::standard();
    // Both keys are removed first, so a login number that was absent at send time leaves no older
    // "num" behind.
    defaults.remove(kRefreshDayKey);
    defaults.remove(kRefreshNumberKey);
    defaults.set(kRefreshDayKey, refreshDay_);
    if (refreshNumber_) defaults.set(kRefreshNumberKey, *refreshNumber_);
    defaults.synchronize();
}

}  // namespace kvn
