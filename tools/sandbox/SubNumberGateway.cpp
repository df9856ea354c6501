#include "sandbox/SubNumberGateway.h"

#include "core/CommonFunc.h"
#include "core/MyMD5.h"

namespace sandbox {

namespace {

std::optional<std::string> textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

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

}  // namespace

SubNumberGateway::SubNumberGateway(std::string appKey, std::string secret, SandboxAccounts& accounts)
    : appKey_(std::move(appKey)), secret_(std::move(secret)), accounts_(accounts) {}

SandboxReply SubNumberGateway::handle(const std::string& service, const std::string& method,
                                      const std::string& body) const {
    const bool token = service == "TokenService" && method == "getToken";
    const bool check = service == "ShortNumberService" && method == "checkShortNum";
    const bool call = service == "ShortNumberService" && method == "callB";
    const bool report = service == "ShortNumberService" && method == "sendCallLog";
    if (!token && !check && !call && !report) return answer("E100004", "服务不存在");
    {
        std::lock_guard lock(mutex_);
        lastBodies_[method] = body.substr(0, 64 * 1024);
    }
    const auto request = fnd::parseJson(body);
    if (!request || !request->is_object()) return answer("E100001", "请求报文格式错误");
    if (call) return callB(*request);
    if (report) return sendCallLog(*request);
    return token ? getToken(*request) : checkShortNum(*request);
}

SandboxReply SubNumberGateway::getToken(const fnd::Json& request) const {
    if (tokenFails_) return answer("E100002", "签名校验失败");
    static constexpr const char* kFields[] = {"appkey", "appsecret", "timestamp", "nonce", "mdn"};
    for (const char* field : kFields)
        if (!textOf(request, field)) return missing(field);
    const auto mdn = *textOf(request, "mdn");
    if (mdn.empty()) return missing("mdn");
    const auto signature = kvn::CommonFunc::base64StringFromText(
        kvn::MyMD5::md5(*textOf(request, "timestamp") + *textOf(request, "nonce") + mdn + secret_));
    if (*textOf(request, "appkey") != appKey_ || *textOf(request, "appsecret") != signature)
        return answer("E100002", "签名校验失败");
    fnd::Json data = fnd::Json::object();
    data["token"] = accounts_.issueGatewayToken(mdn);
    return answer("000000", "成功", std::move(data));
}

SandboxReply SubNumberGateway::checkShortNum(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    if (checkRejects_ || !token || !accounts_.gatewayNumber(*token)) return answer("E100003", "token已失效");
    const auto xmdn = textOf(request, "xmdn");
    if (!xmdn) return missing("xmdn");
    // A number the sandbox does not know holds no sub-number.
    fnd::Json data = fnd::Json::object();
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
    const CallMode mode = callMode_;
    if (mode == CallMode::NoBytes) return SandboxReply{200, "application/json;charset=UTF-8", "", "no bytes"};
    const auto token = textOf(request, "token");
    const auto mdn = token ? accounts_.gatewayNumber(*token) : std::nullopt;
    if (mode == CallMode::TokenAlwaysRejected || !mdn) return answer("E100003", "token已失效");
    const auto bmdn = textOf(request, "bmdn");
    if (!bmdn || bmdn->empty()) return missing("bmdn");
    if (mode == CallMode::Failure) return answer("E100005", "呼叫失败");
    if (poweredOff(*mdn)) return answer(std::string(kPowerOffCode), "小号已关机，请开机后使用");
    std::string relay;
    if (mode == CallMode::MalformedRelay) {
        relay = "*#06#";
    } else if (mode == CallMode::Normal) {
        if (const auto account = accounts_.byLoginNumber(*mdn)) {
            const auto sub = account->find("subNumber");
            if (sub != account->end() && sub->is_object()) {
                const auto pool = sub->find("relayPool");
                if (pool != sub->end() && pool->is_array() && !pool->empty()) {
                    std::lock_guard lock(mutex_);
                    const auto& entry = (*pool)[nextRelay_[*mdn]++ % pool->size()];
                    if (entry.is_string()) relay = entry.get<std::string>();
                }
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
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
    return sub != account->end() && sub->is_object() && textOf(*sub, "powerOffFlag") == "0";
}

SandboxReply SubNumberGateway::sendCallLog(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    if (!token || !accounts_.gatewayNumber(*token)) return answer("E100003", "token已失效");
    static constexpr const char* kFields[] = {"keyNum",     "numberA",     "numberB",    "numberX",
                                              "callFlag",   "startTime",   "connectTime", "hangupTime",
                                              "duration",   "platformVersion", "appVersion", "brandModels"};
    for (const char* field : kFields)
        if (!textOf(request, field)) return missing(field);
    std::lock_guard lock(mutex_);
    reports_.push_back(request);
    return answer("000000", "成功");
}

std::vector<fnd::Json> SubNumberGateway::reports() const {
    std::lock_guard lock(mutex_);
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
