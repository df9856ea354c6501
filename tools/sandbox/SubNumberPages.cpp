/*
 * Serves the sub-number web pages for the subscriber named by the sandbox session cookie. Both
 * get() and post() resolve that cookie to a login number through accounts_. The personal-centre
 * page is a template read from disk whose placeholders are filled from the account's "subNumber"
 * member. post() handles only the power switch, writing "powerOffFlag" through accounts_.update,
 * the same value the gateway reads for its power state.
 */
#include "sandbox/SubNumberPages.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxPages.h"

namespace sandbox {

namespace {

constexpr std::string_view kPersonalCenter = "webPersonalCenter.shtml";
constexpr std::string_view kValidateNumber = "validateNumber.shtml";
constexpr std::string_view kPowerSwitch = "powerSwitch.shtml";

SandboxReply html(std::string body, std::string note) {
    return SandboxReply{200, "text/html;charset=UTF-8", std::move(body), std::move(note)};
}

// Same respCode and respMsg shape as the gateway's replies, but with no "data".
SandboxReply answer(const std::string& code, const std::string& message) {
    fnd::Json reply = fnd::Json::object();
    reply["respCode"] = code;
    reply["respMsg"] = message;
    return SandboxReply{200, "application/json;charset=UTF-8", fnd::writeJson(reply), "respCode=" + code};
}

// Whether a fixture value may stand in the page as it is: a phone number.
bool isPhoneNumber(const std::string& text) {
    // Only digits and '+' pass, so a fixture value holding markup, such as "<b>", is never written
    // into the page.
    return !text.empty() && text.find_first_not_of("+0123456789") == std::string::npos;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // matched again and cannot loop.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The account's "subNumber" text under `key`, "" when there is none.
std::string subNumberText(const fnd::Json& account, const char* key) {
    const auto sub = account.find("subNumber");
    if (sub == account.end() || !sub->is_object()) return {};
    const auto it = sub->find(key);
    return it != sub->end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Splits on ';' and strips leading spaces, and the first matching name wins. For example, "a=1;
// sid=x" looked up by "sid" gives "x". Items without '=' are skipped, and trailing spaces stay in
// the value.
std::optional<std::string> SubNumberPages::cookie(const std::string& header, std::string_view name) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view item = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const auto eq = item.find('=');
        if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> SubNumberPages::sessionNumber(const std::string& cookies) const {
    const auto session = cookie(cookies, SandboxPages::kSessionCookie);
    return session ? accounts_.webSessionNumber(*session) : std::nullopt;
}

SandboxReply SubNumberPages::get(const std::string& path, const std::string& cookies, const std::string& base) const {
    // Assumes the path starts with kPrefix, as serves() checks.
    const std::string_view name = std::string_view(path).substr(kPrefix.size());
    if (name != kPersonalCenter && name != kValidateNumber)
        return SandboxReply{404, "text/plain", "not found", "no page"};
    auto page = fnd::AppPaths::readFile(dir_ / "shotnum-webapp" / "user" / std::string(name));
    if (!page) return SandboxReply{404, "text/plain", "not found", "no page"};
    // The validation page needs no session and is served unchanged.
    if (name == kValidateNumber) return html(std::move(*page), "page");

    const auto number = sessionNumber(cookies);
    const auto account = number ? accounts_.byLoginNumber(*number) : std::nullopt;
    // A missing session or account gets a 200 HTML page, not an error status.
    if (!account) return html("<html><body><h1>登录已失效，请重新登录</h1></body></html>", "personal centre refused");
    const std::string subNumber = subNumberText(*account, "number");
    // Off only for the exact text "0", so a missing flag shows the switch on.
    const bool off = subNumberText(*account, "powerOffFlag") == "0";
    replaceAll(*page, "{{base}}", base);
    // The session number is checked before it enters the page; anything that is not a plain phone
    // number becomes "".
    replaceAll(*page, "{{loginNumber}}", isPhoneNumber(*number) ? *number : std::string());
    // An absent or non-phone sub-number shows "未开通".
    replaceAll(*page, "{{subNumber}}", isPhoneNumber(subNumber) ? subNumber : std::string("未开通"));
    replaceAll(*page, "{{powerChecked}}", off ? "" : "checked");
    replaceAll(*page, "{{powerState}}", off ? "已关机" : "已开机");
    return html(std::move(*page), "personal centre");
}

SandboxReply SubNumberPages::post(const std::string& path, const std::string& cookies, const std::string& body) const {
    // Only the power switch accepts POST; the two GET page names are answered 404 here.
    if (std::string_view(path).substr(kPrefix.size()) != kPowerSwitch)
        return SandboxReply{404, "text/plain", "not found", "unknown path"};
    const auto number = sessionNumber(cookies);
    // The session is checked before the body, so an unsigned request never reaches the body check.
    if (!number) return answer("E200001", "登录已失效");
    const auto request = fnd::parseJson(body);
    // The flag must be a JSON string; a number 0 reads as "" and is refused below.
    const auto flag = request && request->is_object() && request->contains("powerOffFlag") &&
                              (*request)["powerOffFlag"].is_string()
                          ? (*request)["powerOffFlag"].get<std::string>()
                          : std::string();
    if (flag != "0" && flag != "1") return answer("E200002", "参数错误");
    bool changed = false;
    // The return value of update is ignored, so an unknown account and a missing sub-number both
    // leave changed false and answer E200003.
    accounts_.update(*number, [&](fnd::Json& account) {
        auto sub = account.find("subNumber");
        // A sub-number counts only when it is an object with a non-empty string "number".
        if (sub == account.end() || !sub->is_object() || subNumberText(account, "number").empty()) return;
        (*sub)["powerOffFlag"] = flag;
        changed = true;
    });
    if (!changed) return answer("E200003", "未开通小号");
    return answer("000000", flag == "0" ? "已关机" : "已开机");
}

}  // namespace sandbox
