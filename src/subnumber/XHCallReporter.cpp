/*
 * Follows every phone call from the call centre's events and turns the end of a relay call into
 * one gateway report plus one call-log row. handle() stamps the dial, connect and hang-up times
 * and decides at dial time whether the call is armed. An armed hang-up while XHInfoManager still
 * flags the relay call runs hangUp(), which builds both objects. sendCallLog() posts the report
 * with the stored token and resends it once after a renewal. alive_ lets callbacks that outlive
 * the reporter do nothing.
 */
#include "subnumber/XHCallReporter.h"

#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "core/XHGatewayRequest.h"
#include "core/XHInfoManager.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpError.h"
#include "subnumber/ComponentCall.h"

#include <cmath>

namespace kvn {

namespace {

constexpr const char* kService = "ShortNumberService";
constexpr const char* kMethod = "sendCallLog";

void logReport(const std::string& outcome) {
    fnd::AppLog::log(std::string("XHCallReporter: ") + kService + "." + kMethod + " " + outcome);
}

}  // namespace

XHCallReporter::XHCallReporter(std::function<void(const fnd::Json& row)> addRow) : addRow_(std::move(addRow)) {}

void XHCallReporter::doCTCallCenter() {
    // A second call keeps the existing centre and handler.
    if (centre_) return;
    centre_ = device::CallCenter::create();
    // The handler captures the raw this. alive_ dies with the reporter, so an event after that
    // finds the weak pointer expired and is dropped.
    std::weak_ptr<bool> alive = alive_;
    centre_->setCallEventHandler([this, alive](const device::CallEvent& event) {
        if (alive.lock()) handle(event);
    });
}

std::string XHCallReporter::getLocaleDate(fnd::Date date) {
    return fnd::DateFormatter("yyyy-MM-dd HH:mm:ss", fnd::TimeZone::defaultZone(), fnd::Locale::posix()).string(date);
}

long XHCallReporter::componentFromDate(fnd::Date from, fnd::Date to) {
    // Whole seconds are kept and whole days cut off. For example, 90061.7 s floors to 90061, and
    // 90061 mod 86400 gives 3661. Zero, negative and NaN differences all fail the > 0 test and
    // give 0.
    const double elapsed = std::floor(to.timeIntervalSince(from));
    if (!(elapsed > 0)) return 0;
    return static_cast<long>(std::fmod(elapsed, 86400.0));
}

void XHCallReporter::handle(const device::CallEvent& event) {
    auto& info = XHInfoManager::sharemanager();
    const fnd::Date now = fnd::Date::now();
    switch (event.state) {
    case device::CallState::Dialing: {
        dialTime_ = getLocaleDate(now);
        // Each dial clears the previous call's connect stamps, so an unanswered call reports no
        // connect time.
        connectMoment_.reset();
        connectTime_.reset();
        armed_ = false;
        if (info.isCall()) {
            const auto since = info.isCallSince();
            // A missing since-moment never arms. A dial 12 seconds after the hand-off is outside
            // the window, so the flag is cleared too.
            armed_ = since && now.timeIntervalSince(*since) <= kRelayDialWindow;
            if (!armed_) info.setIsCall(false);  // the relay dial never came: the flag lapses
        }
        break;
    }
    case device::CallState::Connected:
        connectMoment_ = now;
        connectTime_ = getLocaleDate(now);
        break;
    case device::CallState::Disconnected:
        hangupTime_ = getLocaleDate(now);
        // Both conditions are needed: armed at dial, and the flag not cleared since.
        if (armed_ && info.isCall()) hangUp();
        armed_ = false;
        break;
    default:
        break;
    }
}

void XHCallReporter::hangUp() {
    auto& info = XHInfoManager::sharemanager();
    info.setIsCall(false);
    // connectMoment_ and connectTime_ are only set together, on Connected, so the moment holds a
    // value whenever connected is true.
    const bool connected = connectTime_.has_value();
    const std::string duration =
        connected ? std::to_string(componentFromDate(*connectMoment_, fnd::Date::now())) : std::string("0");
    const auto loginNumber = UserLoginDataManager::getLoginNum();
    const std::string login = loginNumber.value_or("");
    const std::string numberB = info.numberB().value_or("");

    // Without a login number the gateway gets no "keyNum" and "numberA" rather than empty ones.
    fnd::Json report = fnd::Json::object();
    if (loginNumber) {
        report["keyNum"] = *loginNumber;
        report["numberA"] = *loginNumber;
    }
    report["numberB"] = numberB;
    report["numberX"] = info.xiaohao().value_or("");
    // "1" marks a connected call and "2" one that never connected; the row's flag uses the same
    // values.
    report["callFlag"] = connected ? "1" : "2";
    report["startTime"] = dialTime_.value_or("");
    report["connectTime"] = connectTime_.value_or("");
    report["hangupTime"] = hangupTime_.value_or("");
    report["duration"] = duration;
    report["platformVersion"] = "iOS " + device::SystemVersion::text();
    report["appVersion"] = fnd::Bundle::shortVersion();
    report["brandModels"] = PreferencesMgr::getCurrentDeviceModel();
    lastReport_ = report;

    fnd::Json row = fnd::Json::object();
    // The row carries the fields the call detail screen reads. amdn is the login number and bmdn
    // the called party, and flag "1" or "2" shows it there as outgoing.
    row["amdn"] = login;
    row["bmdn"] = numberB;
    row["calllogId"] = "";
    row["flag"] = connected ? "1" : "2";
    row["start_time"] = dialTime_.value_or("");
    row["duration"] = duration;
    row["ismyadd"] = "1";
    std::weak_ptr<bool> alive = alive_;
    // The row is captured by value and posted, so it reaches addRow_ only if the reporter still
    // lives on that later turn.
    fnd::dispatch::main([this, alive, row] {
        if (alive.lock() && addRow_) addRow_(row);
    });
    sendCallLog(std::move(report), false);
}

void XHCallReporter::sendCallLog(fnd::Json report, bool renewed) {
    fnd::Json body = fnd::Json::object();
    // The token goes in first, so a report key of the same name would overwrite it.
    if (const auto token = PreferencesMgr::getXiaoHaoToken()) body["token"] = *token;
    for (const auto& [key, value] : report.items()) body[key] = value;
    // The report is kept in a shared copy, so a renewed token can resend exactly the same content.
    auto shared = std::make_shared<fnd::Json>(std::move(report));
    PostHttpRequest::POSTRequestUrlStr(
        XHGatewayRequest::url(kService, kMethod), fnd::writeJson(body), std::nullopt,
        [shared, renewed](const fnd::Bytes& bytes) {
            if (bytes.empty()) {
                logReport("no reply");
                return;
            }
            const auto reply = XHGatewayRequest::readReply(bytes);
            logReport(reply.respCode.value_or("no code"));
            // The resend passes renewed = true, so a second refusal does not renew again.
            ComponentCall::renewOnce(reply.respCode, renewed, [shared] { sendCallLog(*shared, true); });
        },
        [](const net::HttpError&) { logReport("transport failure"); });
}

}  // namespace kvn
