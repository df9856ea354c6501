/*
 * Handles the certification, liveness and match-rate reports. Each body is deciphered and parsed
 * as JSON; the two reports then need the exact key sequence with text values, an account found by
 * phone whose "JVR_USER_ID" equals "userId", and picture addresses that PictureUploads still
 * keeps. Accepted data is written into the account through SandboxAccounts::update. Certification
 * also refuses ID numbers listed in the fixture, and the match-rate report, found by token, raises
 * the stored score.
 */
#include "sandbox/RealNameReports.h"

#include "core/CommonFunc.h"
#include "platform/foundation/text.h"
#include "sandbox/CarrierApi.h"
#include "sandbox/PictureUploads.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace sandbox {

namespace {

// Position matters: misfit compares keys by index, and handle treats the entries from index 10 on
// as the four ID picture addresses.
const std::vector<std::string> kCertificationKeys = {
    "phone",  "userId",    "certiNbr",   "name",       "sex",          "nation",       "birthdate",
    "certiAddr", "authority", "timelimit", "certiZmUrl", "certiFmUrl", "nsyCertiZmUr", "nsyCertiFmUrl"};
// From index 3 on are the eight face picture addresses.
const std::vector<std::string> kLivingScanKeys = {
    "phone",           "userId",       "score",           "ttCertiHtUrl", "nsyTtCertiHtUrl", "zyCertiHtUrl",
    "nsyZyCertiHtUrl", "ytCertiHtUrl", "nsyYtCertiHtUrl", "dtCertiHtUrl", "nsyDtCertiHtUrl"};

// The first key out of place or not a text; empty when the keys are exactly `keys`.
std::string misfit(const fnd::Json& request, const std::vector<std::string>& keys) {
    // With keys {a,b}: a request iterating a,b,c gives "c"; one with just a gives "b"; b,a gives
    // "b". A non-text value returns its own key.
    std::size_t position = 0;
    for (auto it = request.begin(); it != request.end(); ++it, ++position)
        if (position >= keys.size() || it.key() != keys[position] || !it->is_string()) return it.key();
    return position == keys.size() ? std::string() : keys[position];
}

// Throws if the key is missing or not text, so it is called only after misfit has passed the
// request.
std::string text(const fnd::Json& request, const char* key) { return request.at(key).get<std::string>(); }

}  // namespace

std::string RealNameReports::takenMessage() { return fnd::percentEscape("该证件号已被其他账户认证"); }

bool RealNameReports::serves(const std::string& path) {
    return path == kCertification || path == kLivingScan || path == kMatchingRate;
}

// Has its own key list and finds the account by token, answering "1001" where the reports answer
// "1002".
SandboxReply RealNameReports::matchingRate(const fnd::Json& request, const std::string& base) {
    static const std::vector<std::string> keys = {"token", "userId", "htImageUrl"};
    if (const auto key = misfit(request, keys); !key.empty()) return carrier_.failure("9002", "参数错误：" + key);
    const auto account = accounts_.byToken(text(request, "token"));
    if (!account || !(*account)["loginRecord"].contains("JVR_USER_ID") ||
        (*account)["loginRecord"]["JVR_USER_ID"] != request["userId"])
        return carrier_.failure("1001", "登录已失效，请重新登录");
    const auto address = text(request, "htImageUrl");
    // The path after `base` must be a kept upload: "<base>/uploads/7.jpg" is looked up as
    // "/uploads/7.jpg".
    if (!address.starts_with(base + "/uploads/") || !uploads_.picture(address.substr(base.size())))
        return carrier_.failure("9003", "图片地址无效：htImageUrl");
    const auto phone = (*account)["loginRecord"]["LOGIN_NBR"].get<std::string>();
    accounts_.update(phone, [&](fnd::Json& stored) {
        auto& cert = stored["userInfo"]["certificationInfo"];
        if (!cert.is_object()) cert = fnd::Json::object();
        const auto& old = cert["certiHtScore"];
        // Starts from the stored text score or 0: "0.93" becomes "0.98", "0.98" is capped to
        // "1.00", and a missing score gives "0.05".
        const double rate = old.is_string() ? fnd::doubleValue(old.get<std::string>()) : 0;
        char raised[16];
        std::snprintf(raised, sizeof raised, "%.2f", std::min(1.0, rate + 0.05));
        cert["certiHtScore"] = raised;
        cert["htImageUrl"] = address;
    });
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "成功";
    return carrier_.reply(envelope);
}

SandboxReply RealNameReports::handle(const std::string& path, const std::string& body, const std::string& base) {
    const auto plain = kvn::CommonFunc::textFromBase64String(body, carrier_.bodyKey());
    const auto request = plain && !plain->empty() ? fnd::parseJson(*plain) : std::nullopt;
    if (!request || !request->is_object()) return carrier_.failure("9001", "请求报文格式错误");
    // Branches before the report key check, since the match-rate key list differs.
    if (path == kMatchingRate) return matchingRate(*request, base);
    const bool certification = path == kCertification;
    if (const auto key = misfit(*request, certification ? kCertificationKeys : kLivingScanKeys); !key.empty())
        return carrier_.failure("9002", "参数错误：" + key);

    const auto phone = text(*request, "phone");
    const auto account = accounts_.byLoginNumber(phone);
    if (!account || !(*account)["loginRecord"].contains("JVR_USER_ID") ||
        (*account)["loginRecord"]["JVR_USER_ID"] != (*request)["userId"])
        return carrier_.failure("1002", "用户信息不存在");

    // Every address must name a picture this sandbox keeps.
    const std::string prefix = base + "/uploads/";
    const auto& keys = certification ? kCertificationKeys : kLivingScanKeys;
    // The loop checks the "nsy" addresses too, though only the others are stored below.
    for (std::size_t i = certification ? 10 : 3; i < keys.size(); ++i) {
        const auto address = text(*request, keys[i].c_str());
        if (!address.starts_with(prefix) || !uploads_.picture(address.substr(base.size())))
            return carrier_.failure("9003", "图片地址无效：" + keys[i]);
    }

    if (certification) {
        const auto number = text(*request, "certiNbr");
        // Runs after the address check, so a bad address is reported before a taken number. The
        // list counts only when "accounts" is an object whose "takenIdNumbers" is an array.
        const auto& taken = fixtures_.get("accounts");
        if (taken.is_object() && taken.contains("takenIdNumbers") && taken["takenIdNumbers"].is_array())
            for (const auto& entry : taken["takenIdNumbers"])
                if (entry == number) return carrier_.failure("2001", takenMessage());
        accounts_.update(phone, [&](fnd::Json& stored) {
            auto& info = stored["userInfo"];
            info["cnName"] = text(*request, "name");
            info["idNumber"] = number;
            auto& cert = info["certificationInfo"];
            if (!cert.is_object()) cert = fnd::Json::object();
            cert["name"] = text(*request, "name");
            // Only the card address is stored percent-escaped; the other texts are stored as sent.
            cert["certiAddr"] = fnd::percentEscape(text(*request, "certiAddr"));
            cert["timelimit"] = text(*request, "timelimit");
            cert["certiZmUrl"] = text(*request, "certiZmUrl");
            cert["certiFmUrl"] = text(*request, "certiFmUrl");
        });
    } else {
        // misfit accepts any text, so a blank or whitespace-only score is refused here.
        if (fnd::trimWhitespace(text(*request, "score")).empty()) return carrier_.failure("9002", "参数错误：score");
        accounts_.update(phone, [&](fnd::Json& stored) {
            auto& info = stored["userInfo"];
            // Only the liveness report sets "isRealName"; certification leaves it as it was.
            info["isRealName"] = "0";
            auto& cert = info["certificationInfo"];
            if (!cert.is_object()) cert = fnd::Json::object();
            cert["certiHtScore"] = text(*request, "score");
            cert["zyCertiHtUrl"] = text(*request, "zyCertiHtUrl");
            cert["ytCertiHtUrl"] = text(*request, "ytCertiHtUrl");
            cert["dtCertiHtUrl"] = text(*request, "dtCertiHtUrl");
            cert["ttCertiHtUrl"] = text(*request, "ttCertiHtUrl");
        });
    }
    // All three reports reply with the same success envelope.
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "成功";
    return carrier_.reply(envelope);
}

}  // namespace sandbox
