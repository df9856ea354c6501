/*
 * Serves the three sign-in paths from fixture data and per-subscriber account records. The
 * configuration path is answered from the "signin" fixture without looking at the body. The record
 * and sign paths first decode the Base64 body with the API's body key and parse it as a JSON
 * object. Record reads the account's "signIn" member. Sign edits that member in place through
 * accounts_.update. Every date comes from systemTime(), so a fixed fixture time also fixes which
 * day a sign lands on.
 */
#include "sandbox/SignInService.h"

#include "core/CommonFunc.h"
#include "platform/foundation/text.h"

#include <ctime>

namespace sandbox {

namespace {

// Gives "" for a non-object, a missing key or a non-string value, so callers cannot tell an absent
// field from an empty one.
std::string textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A day or count as the fixtures and the app write it: a number or a numeric text.
long long numberOf(const fnd::Json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    // A non-integer number is truncated toward zero, so 3.9 counts as day 3.
    if (value.is_number()) return static_cast<long long>(value.get<double>());
    if (value.is_string()) return fnd::integerValue(value.get_ref<const std::string&>());
    // Null, arrays, objects and booleans all count as 0.
    return 0;
}

const fnd::Json& memberOf(const fnd::Json& object, const char* key) {
    // Returns a reference to a function-static null, so lookups can be chained on missing members
    // without copying or throwing.
    static const fnd::Json null;
    if (!object.is_object()) return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

fnd::Json success(const char* message = "成功") {
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = message;
    return envelope;
}

}  // namespace

bool SignInService::serves(const std::string& path) {
    return path == kConfigsPath || path == kRecordPath || path == kSignPath;
}

std::string SignInService::systemTime() const {
    const auto fixed = textOf(fixtures_.get("signin"), "systemTime");
    // The fixture text is returned unchecked, so its layout must match the format below for the
    // day slice in sign() to work.
    if (!fixed.empty()) return fixed;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

SandboxReply SignInService::handle(const std::string& path, const std::string& body) {
    // The configuration list is public: it takes no body at all.
    if (path == kConfigsPath) return configs();
    // A body that fails to decode, or decodes to empty text, ends in the same 9001 reply as
    // malformed JSON.
    const auto text = kvn::CommonFunc::textFromBase64String(body, api_.bodyKey());
    const auto request = text && !text->empty() ? fnd::parseJson(*text) : std::nullopt;
    if (!request || !request->is_object()) return api_.failure("9001", "请求报文格式错误");
    // Any path other than the record path reaches sign(), so callers must have checked serves()
    // first.
    if (path == kRecordPath) return record(*request);
    return sign(*request);
}

SandboxReply SignInService::configs() const {
    const auto& fixture = fixtures_.get("signin");
    auto envelope = success();
    fnd::Json data = fnd::Json::object();
    data["systemTime"] = systemTime();
    // A missing or non-array fixture list is answered as [], never as null.
    data["list"] = memberOf(fixture, "list").is_array() ? memberOf(fixture, "list") : fnd::Json::array();
    data["prizeDescription"] = textOf(fixture, "prizeDescription");
    envelope["data"] = std::move(data);
    return api_.reply(envelope);
}

SandboxReply SignInService::record(const fnd::Json& request) const {
    const auto mobile = textOf(request, "mobile");
    if (mobile.empty()) return api_.failure("9002", "参数错误：mobile");
    const auto account = accounts_.byLoginNumber(mobile);
    if (!account) return api_.failure("1002", "用户信息不存在");
    const auto& signIn = memberOf(*account, "signIn");
    auto envelope = success();
    envelope["systemTime"] = systemTime();
    for (const char* key : {"allPrizeInfo", "dayNumSum", "recentDay", "prizeDetail"})
        if (signIn.is_object() && signIn.contains(key)) envelope[key] = signIn[key];
    fnd::Json data = fnd::Json::object();
    for (const char* key : {"signDayList", "signTimeList"})
        data[key] = memberOf(signIn, key).is_array() ? memberOf(signIn, key) : fnd::Json::array();
    envelope["data"] = std::move(data);
    return api_.reply(envelope);
}

SandboxReply SignInService::sign(const fnd::Json& request) {
    const auto mobile = textOf(request, "mobile");
    if (mobile.empty()) return api_.failure("9002", "参数错误：mobile");
    if (textOf(request, "deviceId").empty()) return api_.failure("9002", "参数错误：deviceId");
    // The prize type must be the text "1"; a JSON number 1 reads as "" and is refused.
    if (textOf(request, "prizeType") != "1") return api_.failure("9002", "参数错误：prizeType");
    // Checked after validation, so a malformed request still gets 9002 while the switch is on.
    if (signFails_) {
        fnd::Json failed = fnd::Json::object();
        failed["CODE"] = "9999";
        failed["MESSAGE"] = "系统繁忙，请稍后再试";
        failed["rspErrCode"] = "9999";
        return api_.reply(failed);
    }
    // Today is the day of the service's date.
    const long long today = fnd::integerValue(systemTime().substr(8, 2));
    bool already = false;
    const bool known = accounts_.update(mobile, [&](fnd::Json& account) {
        auto& signIn = account["signIn"];
        if (!signIn.is_object()) signIn = fnd::Json::object();
        auto& days = signIn["signTimeList"];
        if (!days.is_array()) days = fnd::Json::array();
        // Keeps signTimeList sorted by day by inserting before the first later entry. For example,
        // with days [3, 10] and today 7, the scan passes 3, stops at 10 and inserts there, giving
        // [3, 7, 10].
        auto at = days.begin();
        for (; at != days.end(); ++at) {
            const long long day = numberOf(memberOf(*at, "signTime"));
            if (day == today) {
                already = true;
                // Returns before inserting, so neither the list nor the totals change for a
                // repeated sign.
                return;
            }
            if (day > today) break;
        }
        fnd::Json entry = fnd::Json::object();
        entry["signTime"] = today;
        days.insert(at, std::move(entry));
        // The total is stored as text; a missing one counts as 0, so the first sign writes "1".
        signIn["dayNumSum"] = std::to_string(numberOf(signIn["dayNumSum"]) + 1);
        if (signIn.contains("recentDay"))
            signIn["recentDay"] = std::to_string(std::max(0LL, numberOf(signIn["recentDay"]) - 1));
    });
    // An unknown subscriber is reported before the repeated-day case is looked at.
    if (!known) return api_.failure("1002", "用户信息不存在");
    if (already) {
        fnd::Json envelope = fnd::Json::object();
        envelope["CODE"] = "1003";
        envelope["MESSAGE"] = "今天已经签到过了，明天再来吧";
        envelope["rspErrCode"] = "7000";
        return api_.reply(envelope);
    }
    return api_.reply(success("签到成功"));
}

}  // namespace sandbox
