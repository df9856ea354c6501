/*
 * Answers the password reset and real-name endpoints from SandboxAccounts and the "accounts"
 * fixture. handle decodes the body, requires the exact keys bodyKeys lists for the path, finds the
 * account, and then answers for that path. sendmessage records the fixture's code for a number in
 * sentCodes_. The later verification paths accept a code only if it equals the one recorded for
 * that number, so sendmessage must come first. A successful password change stores the new
 * password and forgets the code.
 */
#include "sandbox/PasswordReset.h"

#include "core/CommonFunc.h"
#include "platform/foundation/text.h"
#include "sandbox/CarrierApi.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"

#include <regex>
#include <vector>

namespace sandbox {

namespace {

constexpr const char* kPrefix = "/app/jvr/";
constexpr const char* kForgetPassword = "/app/forgetpassword/forgetpasswordlist";

// Maps each served path to its required body keys in order; handle's at() throws for a path not
// listed, so serves must be checked first.
const std::map<std::string, std::vector<std::string>>& bodyKeys() {
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"/app/jvr/isuserregister", {"baseMobile"}},
        {"/app/jvr/sendmessage", {"number", "type"}},
        {"/app/jvr/checksmscodeandphone", {"baseMobile", "smscode"}},
        {"/app/jvr/checkrealname", {"baseMobile", "smscode"}},
        {"/app/jvr/getuseridbymobile", {"baseMobile"}},
        {"/app/jvr/checkcertification", {"baseMobile", "cnName", "idNumber", "score", "validatecode"}},
        {kForgetPassword, {"userId", "new_pwd", "validatecode", "idNumber", "cnName", "score"}},
    };
    return keys;
}

// The first key out of place or not a text; empty when the keys are exactly `keys`.
std::string misfit(const fnd::Json& request, const std::vector<std::string>& keys) {
    // e.g. with keys baseMobile, smscode, the body {"smscode","baseMobile"} returns smscode,
    // {"baseMobile"} alone returns the missing smscode, and an extra trailing key is returned by
    // name.
    std::size_t position = 0;
    for (auto it = request.begin(); it != request.end(); ++it, ++position)
        if (position >= keys.size() || it.key() != keys[position] || !it->is_string()) return it.key();
    return position == keys.size() ? std::string() : keys[position];
}

std::string text(const fnd::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool PasswordReset::serves(const std::string& path) { return bodyKeys().count(path) != 0; }

std::string PasswordReset::fixtureCode() const {
    const auto& fixture = fixtures_.get("accounts");
    // An absent or non-text passwordResetCode gives an empty code, which sendmessage reports with
    // RESULT "1" and codeSentTo never accepts.
    return fixture.is_object() ? text(fixture, "passwordResetCode") : std::string();
}

SandboxReply PasswordReset::rspData(const fnd::Json& data) const {
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "成功";
    envelope["rspData"] = data;
    return carrier_.reply(envelope);
}

SandboxReply PasswordReset::handle(const std::string& path, const std::string& body) {
    const auto plain = kvn::CommonFunc::textFromBase64String(body, carrier_.bodyKey());
    const auto request = plain && !plain->empty() ? fnd::parseJson(*plain) : std::nullopt;
    if (!request || !request->is_object()) return carrier_.failure("9001", "请求报文格式错误");
    if (const auto key = misfit(*request, bodyKeys().at(path)); !key.empty())
        return carrier_.failure("9002", "参数错误：" + key);

    // sendmessage names the phone "number" and the jvr paths use baseMobile; forgetpasswordlist
    // has neither, so phone stays empty and the account is found by userId.
    const std::string phone = text(*request, path == "/app/jvr/sendmessage" ? "number" : "baseMobile");
    const auto account = path == kForgetPassword ? accounts_.byUserId(text(*request, "userId"))
                                                 : accounts_.byLoginNumber(phone);
    // A code passes only when one was recorded for the number and the given code is non-empty and
    // equal to it; the read is locked because sendmessage may write concurrently.
    const auto codeSentTo = [this](const std::string& number, const std::string& code) {
        std::lock_guard lock(mutex_);
        const auto it = sentCodes_.find(number);
        return it != sentCodes_.end() && !code.empty() && it->second == code;
    };

    // Registration is answered before the account check: "0" for a known number and "1" otherwise,
    // nested in an inner rspData object.
    if (path == "/app/jvr/isuserregister") return rspData({{"rspData", account ? "0" : "1"}});
    if (!account) return carrier_.failure("1002", "用户信息不存在");
    const auto& record = (*account)["loginRecord"];
    const auto& info = (*account)["userInfo"];

    if (path == "/app/jvr/sendmessage") {
        if (text(*request, "type") != "2") return carrier_.failure("9002", "参数错误：type");
        const auto code = fixtureCode();
        {
            std::lock_guard lock(mutex_);
            // Each send replaces any earlier code for the number, even with an empty one.
            sentCodes_[phone] = code;
        }
        fnd::Json envelope = fnd::Json::object();
        envelope["CODE"] = "0000";
        envelope["MESSAGE"] = "成功";
        envelope["RESULT"] = code.empty() ? "1" : "0";
        return carrier_.reply(envelope);
    }
    if (path == "/app/jvr/checksmscodeandphone") {
        // A wrong code still answers CODE 0000; only yesorno tells them apart, "0" for a match and
        // "1" otherwise.
        if (codeSentTo(phone, text(*request, "smscode"))) return rspData({{"yesorno", "0"}});
        fnd::Json envelope = fnd::Json::object();
        envelope["CODE"] = "0000";
        envelope["MESSAGE"] = "验证码错误";
        envelope["rspData"] = {{"yesorno", "1"}};
        return carrier_.reply(envelope);
    }
    if (path == "/app/jvr/checkrealname") {
        if (!codeSentTo(phone, text(*request, "smscode"))) return carrier_.failure("3001", "验证码错误");
        fnd::Json data = fnd::Json::object();
        // Only an isRealName of exactly "0" reports "0"; any other or missing value reports "1".
        data["isrealname"] = text(info, "isRealName") == "0" ? "0" : "1";
        if (info.contains("idNumber")) data["idNumber"] = text(info, "idNumber");
        if (info.contains("cnName")) data["cnName"] = text(info, "cnName");
        return rspData(data);
    }
    if (path == "/app/jvr/getuseridbymobile") return rspData({{"userId", text(record, "JVR_USER_ID")}});
    if (path == "/app/jvr/checkcertification") {
        if (!codeSentTo(phone, text(*request, "validatecode"))) return carrier_.failure("3001", "验证码错误");
        // Passes when the score text converts to at least 0.70 and name and ID number equal the
        // account's; e.g. "0.7" passes and "0.69" does not. A mismatch still replies success, with
        // isrealname "1".
        const bool matches = fnd::doubleValue(text(*request, "score")) >= 0.70 &&
                             text(*request, "cnName") == text(info, "cnName") &&
                             text(*request, "idNumber") == text(info, "idNumber");
        fnd::Json data = fnd::Json::object();
        data["isrealname"] = matches ? "0" : "1";
        data["idNumber"] = text(info, "idNumber");
        data["cnName"] = text(info, "cnName");
        return rspData(data);
    }
    // The new password: the code sent to the account's number, and the password rule.
    const std::string number = text(record, "LOGIN_NBR");
    // The code is looked up under the account's LOGIN_NBR, so it must have been sent to that
    // account's own number.
    if (!codeSentTo(number, text(*request, "validatecode"))) return carrier_.failure("3001", "验证码错误");
    // Six to eighteen letters or digits, neither all digits nor all letters: "abc123" passes,
    // while "123456", "abcdef" and anything with another character fail.
    static const std::regex rule("^(?![0-9]+$)(?![a-zA-Z]+$)[0-9A-Za-z]{6,18}$");
    const std::string password = text(*request, "new_pwd");
    if (!std::regex_match(password, rule)) return carrier_.failure("3002", "密码为6-18位数字、字母组合");
    accounts_.update(number, [&](fnd::Json& stored) { stored["loginRecord"]["PWD"] = password; });
    {
        std::lock_guard lock(mutex_);
        // Removing the code means a second change needs a new sendmessage.
        sentCodes_.erase(number);
    }
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "修改成功";
    return carrier_.reply(envelope);
}

}  // namespace sandbox
