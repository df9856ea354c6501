/*
 * Answers the sub-number gateway's methods, with handle() choosing one from the service and method
 * names taken from the query. Every method except getToken resolves the caller through a token
 * that getToken issued via accounts_. The test switches and the call mode are atomics and are read
 * without the lock. The relay cursors, recorded calls, reports, reported and deleted log entries,
 * last bodies and the log id counter all share mutex_. A subscriber's call log is rebuilt on each
 * request from the fixture, placed on logDay_'s calendar, plus the reported entries, minus the
 * deleted ids.
 */
#include "sandbox/SubNumberGateway.h"

#include "core/CommonFunc.h"
#include "core/MyMD5.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/text.h"

#include <algorithm>

namespace sandbox {

namespace {

// Unlike a plain text lookup, this separates an absent or non-string field (nullopt) from an empty
// string, which the required-field checks rely on.
std::optional<std::string> textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The note carries only the response code, so the body itself is kept out of the log line.
SandboxReply answer(const std::string& code, const std::string& message, fnd::Json data = fnd::Json::object()) {
    fnd::Json reply = fnd::Json::object();
    reply["respCode"] = code;
    reply["respMsg"] = message;
    reply["data"] = std::move(data);
    SandboxReply out;
    out.contentType = "application/json;charset=UTF-8";
    out.body = fnd::writeJson(reply);
    out.note = "respCode=" + code;
    return out;
}

SandboxReply missing(const char* field) { return answer("E100001", std::string("参数错误：") + field); }

// The fields copied from a fixture entry; "start_time" is overwritten by placedEntry.
constexpr const char* kLogFields[] = {"calllogId", "flag", "amdn", "bmdn", "start_time", "duration"};

std::string localText(const char* pattern, fnd::Date date) {
    // Uses the default time zone with the POSIX locale, so the output is always fixed-width ASCII
    // digits that order correctly when compared as text.
    return fnd::DateFormatter(pattern, fnd::TimeZone::defaultZone(), fnd::Locale::posix()).string(date);
}

// A fixture entry with its start placed on the calendar of the moment `now`.
fnd::Json placedEntry(const fnd::Json& entry, fnd::Date now) {
    fnd::Json out = fnd::Json::object();
    for (const char* field : kLogFields) out[field] = textOf(entry, field).value_or("");
    const auto days = entry.find("daysAgo");
    // Only a JSON integer counts; a text or fractional "daysAgo" places the entry on the day of
    // `now` itself.
    const long long daysAgo = days != entry.end() && days->is_number_integer() ? days->get<long long>() : 0;
    const std::string nowText = localText("yyyy-MM-dd HH:mm:ss", now);
    std::string start = localText("yyyy-MM-dd", now.addingSeconds(-86400.0 * static_cast<double>(daysAgo))) + " " +
                        textOf(entry, "time").value_or("00:00:00");
    // Text comparison works because both strings share one fixed-width layout. For example, an
    // entry with daysAgo 0 and time "23:00:00", when `now` is 10:00, takes `now` itself as its
    // start.
    if (start > nowText) start = nowText;
    out["start_time"] = start;
    return out;
}

}  // namespace

SubNumberGateway::SubNumberGateway(std::string appKey, std::string secret, SandboxAccounts& accounts,
                                   const SandboxFixtures& fixtures)
    : appKey_(std::move(appKey)),
      secret_(std::move(secret)),
      accounts_(accounts),
      fixtures_(fixtures),
      logDay_(fnd::Date::now()) {}

SandboxReply SubNumberGateway::handle(const std::string& service, const std::string& method,
                                      const std::string& body) const {
    const bool token = service == "TokenService" && method == "getToken";
    const bool check = service == "ShortNumberService" && method == "checkShortNum";
    const bool call = service == "ShortNumberService" && method == "callB";
    const bool report = service == "ShortNumberService" && method == "sendCallLog";
    const bool logs = service == "ShortNumberService" && method == "getCallLogs";
    const bool deletion = service == "ShortNumberService" && method == "delCallLogs";
    // An unknown pair is refused before its body is stored or parsed.
    if (!token && !check && !call && !report && !logs && !deletion) return answer("E100004", "服务不存在");
    {
        std::lock_guard lock(mutex_);
        // Stored before parsing and cut to 64 KiB, so unparseable bodies can still be inspected.
        lastBodies_[method] = body.substr(0, 64 * 1024);
    }
    const auto request = fnd::parseJson(body);
    if (!request || !request->is_object()) return answer("E100001", "请求报文格式错误");
    if (call) return callB(*request);
    if (report) return sendCallLog(*request);
    if (logs) return getCallLogs(*request);
    if (deletion) return delCallLogs(*request);
    // Only getToken and checkShortNum remain at this point.
    return token ? getToken(*request) : checkShortNum(*request);
}

SandboxReply SubNumberGateway::getToken(const fnd::Json& request) const {
    // The failure switch wins over every field check.
    if (tokenFails_) return answer("E100002", "签名校验失败");
    static constexpr const char* kFields[] = {"appkey", "appsecret", "timestamp", "nonce", "mdn"};
    for (const char* field : kFields)
        if (!textOf(request, field)) return missing(field);
    const auto mdn = *textOf(request, "mdn");
    if (mdn.empty()) return missing("mdn");
    const auto signature = kvn::CommonFunc::base64StringFromText(
        kvn::MyMD5::md5(*textOf(request, "timestamp") + *textOf(request, "nonce") + mdn + secret_));
    // The key and the signature must match exactly; any difference gives E100002.
    if (*textOf(request, "appkey") != appKey_ || *textOf(request, "appsecret") != signature)
        return answer("E100002", "签名校验失败");
    fnd::Json data = fnd::Json::object();
    data["token"] = accounts_.issueGatewayToken(mdn);
    return answer("000000", "成功", std::move(data));
}

SandboxReply SubNumberGateway::checkShortNum(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    // A set switch, a missing token and an unknown token all answer E100003, and this is checked
    // before xmdn.
    if (checkRejects_ || !token || !accounts_.gatewayNumber(*token)) return answer("E100003", "token已失效");
    const auto xmdn = textOf(request, "xmdn");
    if (!xmdn) return missing("xmdn");
    // A number the sandbox does not know holds no sub-number.
    fnd::Json data = fnd::Json::object();
    // These defaults answer for a number with no account, or with no subNumber object. Each field
    // is overridden on its own, and only by a string value.
    data["flag"] = "0";
    data["powerOffFlag"] = "1";
    if (const auto account = accounts_.byLoginNumber(*xmdn)) {
        const auto sub = account->find("subNumber");
        if (sub != account->end() && sub->is_object()) {
            if (auto flag = textOf(*sub, "flag")) data["flag"] = *flag;
            if (auto power = textOf(*sub, "powerOffFlag")) data["powerOffFlag"] = *power;
        }
    }
    return answer("000000", "成功", std::move(data));
}

SandboxReply SubNumberGateway::callB(const fnd::Json& request) const {
    // Read once, so a request sees a single mode even if the switch changes while it runs.
    const CallMode mode = callMode_;
    // Answers status 200 with an empty body before any check, and the call is not recorded.
    if (mode == CallMode::NoBytes) return SandboxReply{200, "application/json;charset=UTF-8", "", "no bytes"};
    const auto token = textOf(request, "token");
    const auto mdn = token ? accounts_.gatewayNumber(*token) : std::nullopt;
    // The checks run in a fixed order: token, bmdn, the Failure mode, then power state. A call
    // refused at any of these steps is never added to calls_.
    if (mode == CallMode::TokenAlwaysRejected || !mdn) return answer("E100003", "token已失效");
    const auto bmdn = textOf(request, "bmdn");
    if (!bmdn || bmdn->empty()) return missing("bmdn");
    if (mode == CallMode::Failure) return answer("E100005", "呼叫失败");
    if (poweredOff(*mdn)) return answer(std::string(kPowerOffCode), "小号已关机，请开机后使用");
    std::string relay;
    // EmptyRelay takes neither branch, so its relay stays "" and the call is still recorded.
    if (mode == CallMode::MalformedRelay) {
        relay = "*#06#";
    } else if (mode == CallMode::Normal) {
        if (const auto account = accounts_.byLoginNumber(*mdn)) {
            const auto sub = account->find("subNumber");
            if (sub != account->end() && sub->is_object()) {
                const auto pool = sub->find("relayPool");
                if (pool != sub->end() && pool->is_array() && !pool->empty()) {
                    std::lock_guard lock(mutex_);
                    // A round-robin cursor per subscriber that starts at 0 through the map
                    // default. With a pool of three, it hands out entries 0, 1, 2, 0 and so on. A
                    // non-string entry yields "" but still advances the cursor.
                    const auto& entry = (*pool)[nextRelay_[*mdn]++ % pool->size()];
                    if (entry.is_string()) relay = entry.get<std::string>();
                }
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Only calls answered "000000" reach here: Normal, EmptyRelay and MalformedRelay.
        calls_.push_back({*mdn, *bmdn, relay});
    }
    fnd::Json data = fnd::Json::object();
    data["xmdn"] = relay;
    return answer("000000", "成功", std::move(data));
}

bool SubNumberGateway::poweredOff(const std::string& mdn) const {
    const auto account = accounts_.byLoginNumber(mdn);
    if (!account) return false;
    const auto sub = account->find("subNumber");
    // Off only when the flag is exactly the text "0"; a missing account, subNumber or flag counts
    // as on.
    return sub != account->end() && sub->is_object() && textOf(*sub, "powerOffFlag") == "0";
}

SandboxReply SubNumberGateway::sendCallLog(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    if (!token || !accounts_.gatewayNumber(*token)) return answer("E100003", "token已失效");
    static constexpr const char* kFields[] = {"keyNum",     "numberA",     "numberB",    "numberX",
                                              "callFlag",   "startTime",   "connectTime", "hangupTime",
                                              "duration",   "platformVersion", "appVersion", "brandModels"};
    // All twelve fields must be present as strings; empty values are accepted.
    for (const char* field : kFields)
        if (!textOf(request, field)) return missing(field);
    const auto mdn = accounts_.gatewayNumber(*token);
    std::lock_guard lock(mutex_);
    reports_.push_back(request);
    fnd::Json entry = fnd::Json::object();
    // Ids run "SBXR1", "SBXR2" and so on, shared by all subscribers and never reused after a
    // deletion.
    entry["calllogId"] = "SBXR" + std::to_string(nextLogId_++);
    entry["flag"] = *textOf(request, "callFlag");
    entry["amdn"] = *textOf(request, "numberA");
    entry["bmdn"] = *textOf(request, "numberB");
    entry["start_time"] = *textOf(request, "startTime");
    entry["duration"] = *textOf(request, "duration");
    // The log entry keeps six fields, while reports_ above keeps the whole request.
    reportedLogs_[*mdn].push_back(std::move(entry));
    return answer("000000", "成功");
}

std::vector<fnd::Json> SubNumberGateway::callLogOf(const std::string& mdn) const {
    std::vector<fnd::Json> entries;
    const auto& subscribers = fixtures_.get("calllogs");
    const auto book = subscribers.find("subscribers");
    if (book != subscribers.end() && book->is_object()) {
        const auto own = book->find(mdn);
        if (own != book->end() && own->is_array())
            for (const auto& entry : *own)
                if (entry.is_object()) entries.push_back(placedEntry(entry, logDay_));
    }
    const auto reported = reportedLogs_.find(mdn);
    if (reported != reportedLogs_.end()) entries.insert(entries.end(), reported->second.begin(), reported->second.end());
    const auto deleted = deletedLogs_.find(mdn);
    if (deleted != deletedLogs_.end())
        std::erase_if(entries, [&](const fnd::Json& entry) {
            // Deletions apply to fixture and reported entries alike, and they last for every later
            // listing.
            return deleted->second.contains(entry["calllogId"].get<std::string>());
        });
    return entries;
}

SandboxReply SubNumberGateway::getCallLogs(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    const auto mdn = token ? accounts_.gatewayNumber(*token) : std::nullopt;
    if (!mdn) return answer("E100003", "token已失效");
    const auto startTime = textOf(request, "startTime");
    // startTime must be present but may be "", which keeps every entry with a non-empty start.
    if (!startTime) return missing("startTime");
    const auto total = textOf(request, "getTotal");
    if (!total) return missing("getTotal");
    // A negative getTotal becomes 0, which answers an empty list.
    const long long limit = std::max<long long>(0, fnd::integerValue(*total));

    std::lock_guard lock(mutex_);
    auto entries = callLogOf(*mdn);
    // A strictly later start is required, so an entry starting exactly at startTime is dropped.
    // The comparison is textual, so reported start times in another layout compare as text.
    std::erase_if(entries, [&](const fnd::Json& entry) { return entry["start_time"].get<std::string>() <= *startTime; });
    // Stable, so entries with equal start times keep fixture-before-reported order.
    std::stable_sort(entries.begin(), entries.end(), [](const fnd::Json& a, const fnd::Json& b) {
        return a["start_time"].get<std::string>() > b["start_time"].get<std::string>();
    });
    if (entries.size() > static_cast<std::size_t>(limit)) entries.resize(static_cast<std::size_t>(limit));
    fnd::Json data = fnd::Json::object();
    // The current moment is used here, not logDay_.
    data["requestTime"] = localText("yyyy-MM-dd HH:mm:ss", fnd::Date::now());
    data["calllogList"] = fnd::Json(entries);
    return answer("000000", "成功", std::move(data));
}

SandboxReply SubNumberGateway::delCallLogs(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    const auto mdn = token ? accounts_.gatewayNumber(*token) : std::nullopt;
    if (!mdn) return answer("E100003", "token已失效");
    // A missing type and a wrong type are both answered as a missing "type".
    if (textOf(request, "type") != "1") return missing("type");
    const auto list = request.find("data");
    if (list == request.end() || !list->is_array() || list->empty()) return missing("data");
    std::vector<std::string> ids;
    for (const auto& item : *list) {
        const auto id = textOf(item, "calllogId");
        // One bad item refuses the whole request before any id is recorded.
        if (!id || id->empty()) return missing("calllogId");
        ids.push_back(*id);
    }
    std::lock_guard lock(mutex_);
    // The set collapses duplicate ids, and an unknown id is stored without affecting any listing.
    for (auto& id : ids) deletedLogs_[*mdn].insert(std::move(id));
    return answer("000000", "成功");
}

std::vector<fnd::Json> SubNumberGateway::reports() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers need no locking.
    return reports_;
}

std::vector<SubNumberGateway::Call> SubNumberGateway::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<std::string> SubNumberGateway::lastBody(const std::string& method) const {
    std::lock_guard lock(mutex_);
    const auto it = lastBodies_.find(method);
    if (it == lastBodies_.end()) return std::nullopt;
    return it->second;
}

}  // namespace sandbox
