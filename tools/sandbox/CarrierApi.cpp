/*
 * Serves the sandbox copy of the carrier app's HTTP interface: handle accepts only the paths in
 * kPaths, decodes the body with bodyKey_, parses it as a JSON object and passes it to one method
 * per path. Each method builds an envelope with CODE and MESSAGE through success or failure, fills
 * it from fixtures_ or accounts_, and reply encodes it back with the same key. Per-page layout
 * overrides live in layoutReplies_ under layoutMutex_, and built layouts in layoutCache_ under
 * layoutCacheMutex_, tied to the fixture generation. The flags launchAdvertisement_, updateMode_,
 * userInfoFails_ and ordersFail_ change what some endpoints answer.
 */
#include "sandbox/CarrierApi.h"

#include "core/CommonFunc.h"

#include <array>
#include <string_view>

namespace sandbox {

namespace {

constexpr std::string_view kActivityList = "/app/activity/activitylist";
constexpr std::string_view kQueryActivityList = "/app/activity/queryActivityList";
constexpr std::string_view kUpdateInfo = "/app/updateinfo/updateinfoquery";
constexpr std::string_view kRefreshToken = "/app/logonin/refreshTokenJVR";
constexpr std::string_view kSuperchargeInfo = "/app/activity/querysupercharageinfo";
constexpr std::string_view kUserInfo = "/app/logonin/getjvruserinfo";
constexpr std::string_view kOrderInfo = "/app/allpeoplecharge/queryorderinfo";
// Sandbox only: the web login page's sign-in (the carrier's real page signs in its own way).
constexpr std::string_view kWebLogin = "/app/logonin/webLogin";
constexpr std::string_view kAssets = "/app/ThirdPartyQuery/allquery";

// serves and handle both depend on this list. handle tests every path except kAssets explicitly,
// so a path added here without its own test in handle falls through to assets.
constexpr std::array kPaths = {kActivityList, kQueryActivityList, kUpdateInfo, kRefreshToken,
                               kSuperchargeInfo, kUserInfo, kOrderInfo, kAssets, kWebLogin};

const std::string kSuccess = "0000";
const std::string kSuccessMessage = "成功";

// Only a string member counts. A number or null under the key gives nullopt, so the caller treats
// it as a missing parameter.
std::optional<std::string> textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// For a non-object or an absent key this returns the function-local static null, which lives as
// long as the program, so calls can be chained without checks. Otherwise the reference points into
// object, which must outlive it.
const fnd::Json& memberOf(const fnd::Json& object, const char* key) {
    static const fnd::Json null;
    if (!object.is_object()) return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// These copy the value. Fixture data of the wrong shape turns into an empty array or object
// instead of reaching the app.
fnd::Json arrayOrEmpty(const fnd::Json& value) { return value.is_array() ? value : fnd::Json::array(); }
fnd::Json objectOrEmpty(const fnd::Json& value) { return value.is_object() ? value : fnd::Json::object(); }

fnd::Json success() {
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = kSuccess;
    envelope["MESSAGE"] = kSuccessMessage;
    return envelope;
}

const char* modeName(UpdateMode mode) {
    switch (mode) {
    case UpdateMode::Optional: return "optional";
    case UpdateMode::Forced: return "forced";
    case UpdateMode::None: break;
    }
    return "none";
}

}  // namespace

CarrierApi::CarrierApi(std::string bodyKey, const SandboxFixtures& fixtures, SandboxAccounts& accounts)
    : bodyKey_(std::move(bodyKey)), fixtures_(fixtures), accounts_(accounts) {}

bool CarrierApi::serves(const std::string& path) {
    for (const auto known : kPaths)
        if (path == known) return true;
    return false;
}

// The envelope is encoded with bodyKey_, the same key handle decodes with. The note shows the
// CODE, or "data" for a reply without one, such as the asset summary.
SandboxReply CarrierApi::reply(const fnd::Json& envelope, int status) const {
    SandboxReply out;
    out.status = status;
    out.body = kvn::CommonFunc::base64StringFromText(fnd::writeJson(envelope), bodyKey_);
    const auto code = textOf(envelope, "CODE");
    out.note = code ? "CODE=" + *code : "data";
    return out;
}

SandboxReply CarrierApi::failure(const std::string& code, const std::string& message, int status) const {
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = code;
    envelope["MESSAGE"] = message;
    return reply(envelope, status);
}

// An unknown path is refused before any decoding. A body that fails to decode, decodes to empty
// text, or parses to something other than an object gets 9001.
SandboxReply CarrierApi::handle(const std::string& path, const std::string& body) const {
    if (!serves(path)) return failure("0404", "接口不存在", 404);
    const auto text = kvn::CommonFunc::textFromBase64String(body, bodyKey_);
    const auto request = text && !text->empty() ? fnd::parseJson(*text) : std::nullopt;
    if (!request || !request->is_object()) return failure("9001", "请求报文格式错误");

    if (path == kActivityList) return activityList(*request);
    if (path == kQueryActivityList) return queryActivityList(*request);
    if (path == kUpdateInfo) return updateInfo(*request);
    if (path == kRefreshToken) return refreshToken(*request);
    if (path == kSuperchargeInfo) return superchargeInfo(*request);
    if (path == kUserInfo) return userInfo(*request);
    if (path == kOrderInfo) return orderInfo(*request);
    if (path == kWebLogin) return webLogin(*request);
    return assets(*request);
}

SandboxReply CarrierApi::activityList(const fnd::Json& request) const {
    const auto type = textOf(request, "acttype");
    if (!type) return failure("9002", "参数错误：acttype");
    fnd::Json list = fnd::Json::array();
    // Activity type "6" gets a list only while launchAdvertisement_ is set. Other types are looked
    // up by their text in the advertisements fixture, and an unknown type gives an empty list, not
    // an error.
    if (*type != "6" || launchAdvertisement_) list = arrayOrEmpty(memberOf(fixtures_.get("advertisements"), type->c_str()));
    auto envelope = success();
    envelope["activityResp"]["mapInfo"]["actlist"] = std::move(list);
    return reply(envelope);
}

// An override stays in place until the same page is set again. Fixture is the mode used for pages
// with no entry.
void CarrierApi::setLayoutReply(const std::string& page, LayoutReply reply) {
    std::lock_guard lock(layoutMutex_);
    layoutReplies_[page] = reply;
}

SandboxReply CarrierApi::queryActivityList(const fnd::Json& request) const {
    // The app sends exactly these keys, in this order, every value a text.
    static const char* const kKeys[] = {"pagesize", "index",    "pagename", "actchannel", "appOs", "appVersion",
                                        "phone",    "picLevel", "imei",     "token",      "userid"};
    // Any extra, misplaced or non-text key fails with that key's name. If the keys run out early,
    // the message names the first missing one: a request that stops after "phone" leaves position
    // 7 and names "picLevel".
    std::size_t position = 0;
    for (auto it = request.begin(); it != request.end(); ++it, ++position) {
        if (position >= std::size(kKeys) || it.key() != kKeys[position] || !it->is_string())
            return failure("9002", "参数错误：" + it.key());
    }
    if (position != std::size(kKeys)) return failure("9002", std::string("参数错误：") + kKeys[position]);
    // The key loop has already checked that pagename is present and is text, so this dereference
    // cannot be empty.
    const auto page = *textOf(request, "pagename");
    LayoutReply mode = LayoutReply::Fixture;
    {
        std::lock_guard lock(layoutMutex_);
        if (const auto it = layoutReplies_.find(page); it != layoutReplies_.end()) mode = it->second;
    }
    if (mode == LayoutReply::Failure) return failure("9999", "系统繁忙");
    // The default SandboxReply carries no body. Failure and EmptyBody return before the cache, so
    // those modes are never stored.
    if (mode == LayoutReply::EmptyBody) {
        SandboxReply empty;
        empty.note = "empty";
        return empty;
    }
    // Layouts are public: an absent or unknown token gets the logged-out variant.
    const bool loggedIn = accounts_.byToken(textOf(request, "token").value_or("")).has_value();
    const std::string fixtureName = "page-" + page;
    // Only pages with a fixture are kept, so requests for made-up pages cannot grow the cache.
    const bool cacheable = fixtures_.has(fixtureName);
    // The key holds page, login state and the empty-list flag, so logged-in, logged-out and
    // EmptyList replies for one page are cached apart.
    const LayoutVariant variant{page, loggedIn, mode == LayoutReply::EmptyList};
    // The generation is read before the fixture is fetched. A cached entry is reused only while
    // the generation is unchanged, so a fixture reload forces a rebuild.
    const auto generation = fixtures_.generation();
    if (cacheable) {
        std::lock_guard lock(layoutCacheMutex_);
        if (const auto it = layoutCache_.find(variant); it != layoutCache_.end() && it->second.generation == generation)
            return it->second.reply;
    }
    auto envelope = success();
    envelope["actlist"] = variant.emptyList
                              ? fnd::Json::array()
                              : arrayOrEmpty(memberOf(fixtures_.get(fixtureName), loggedIn ? "loggedIn" : "loggedOut"));
    auto built = reply(envelope);
    // The lookup and the store take the lock separately. Two concurrent misses may both build, and
    // the later store replaces the earlier one.
    if (cacheable) {
        std::lock_guard lock(layoutCacheMutex_);
        layoutCache_[variant] = CachedLayout{generation, built};
    }
    return built;
}

SandboxReply CarrierApi::updateInfo(const fnd::Json& request) const {
    if (!textOf(request, "os")) return failure("9002", "参数错误：os");
    if (!textOf(request, "version")) return failure("9002", "参数错误：version");
    auto envelope = success();
    // modeName picks the key in the updateinfo fixture. A missing or non-object entry gives empty
    // data.
    envelope["data"] = objectOrEmpty(memberOf(fixtures_.get("updateinfo"), modeName(updateMode_)));
    return reply(envelope);
}

SandboxReply CarrierApi::refreshToken(const fnd::Json& request) const {
    const auto token = textOf(request, "token");
    if (!token) return failure("9002", "参数错误：token");
    if (!accounts_.byToken(*token)) return failure("1001", "登录已失效，请重新登录");
    auto envelope = success();
    // The same token is sent back; no new token is issued.
    envelope["TOKEN"] = *token;
    return reply(envelope);
}

SandboxReply CarrierApi::webLogin(const fnd::Json& request) const {
    const auto loginName = textOf(request, "loginName");
    const auto pwd = textOf(request, "pwd");
    if (!loginName || !pwd) return failure("9002", "参数错误：loginName");
    const auto account = accounts_.byLoginNumber(*loginName);
    const auto& record = account ? memberOf(*account, "loginRecord") : memberOf(fnd::Json(), "");
    // An unknown login name and a wrong password get the same 1002 reply. The password is compared
    // with PWD in the account's loginRecord.
    if (!account || textOf(record, "PWD").value_or("") != *pwd) return failure("1002", "账号或密码错误");
    auto envelope = success();
    envelope["loginRecord"] = record;
    return reply(envelope);
}

SandboxReply CarrierApi::superchargeInfo(const fnd::Json& request) const {
    // A logged-out app still asks (with "(null)" values) and shows the activity only.
    const auto account = accounts_.byToken(textOf(request, "token").value_or(""));
    auto envelope = success();
    envelope["data"] = objectOrEmpty(account ? memberOf(*account, "supercharge")
                                             : memberOf(fixtures_.get("supercharge"), "loggedOut"));
    return reply(envelope);
}

SandboxReply CarrierApi::userInfo(const fnd::Json& request) const {
    // This flag is checked before the parameters, so every request fails while it is set.
    if (userInfoFails_) return failure("9999", "系统繁忙");
    const auto token = textOf(request, "token");
    const auto userId = textOf(request, "userId");
    if (!token) return failure("9002", "参数错误：token");
    if (!userId) return failure("9002", "参数错误：userId");
    const auto account = accounts_.byToken(*token);
    // The token must belong to an account whose loginRecord JVR_USER_ID equals userId. An absent
    // JVR_USER_ID is nullopt, which never equals the text, so it fails as an expired login.
    if (!account || textOf(memberOf(*account, "loginRecord"), "JVR_USER_ID") != *userId)
        return failure("1001", "登录已失效，请重新登录");
    auto envelope = success();
    // The user's data travels as JSON text inside "MESSAGE"; an account with a
    // "userInfoMessage" text gets that text as it stands (a broken reply).
    if (const auto raw = textOf(*account, "userInfoMessage")) envelope["MESSAGE"] = *raw;
    else envelope["MESSAGE"] = fnd::writeJson(objectOrEmpty(memberOf(*account, "userInfo")));
    return reply(envelope);
}

// The user id sits inside the "param" object and is looked up directly, without a token.
SandboxReply CarrierApi::orderInfo(const fnd::Json& request) const {
    if (ordersFail_) return failure("9999", "系统繁忙");
    const auto userId = textOf(memberOf(request, "param"), "userId");
    if (!userId) return failure("9002", "参数错误：param.userId");
    const auto account = accounts_.byUserId(*userId);
    if (!account) return failure("1002", "用户信息不存在");
    auto envelope = success();
    envelope["dclList"] = arrayOrEmpty(memberOf(*account, "orders"));
    return reply(envelope);
}

SandboxReply CarrierApi::assets(const fnd::Json& request) const {
    const auto phone = textOf(request, "phone");
    if (!phone) return failure("9002", "参数错误：phone");
    // The phone parameter is matched against the account's login number.
    const auto account = accounts_.byLoginNumber(*phone);
    if (!account) return failure("1002", "用户信息不存在");
    // The asset summary is a flat object of labelled figures, without an envelope.
    return reply(objectOrEmpty(memberOf(*account, "assets")));
}

}  // namespace sandbox
