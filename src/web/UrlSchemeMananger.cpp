/*
 * Reads signed app-call links and acts on them. A link starts with a prefix taken from settings,
 * and initUrlParamDic splits the rest into parameters. authenticationPassed compares "value" with
 * a digest built from business, timestamp and three setting pieces, and isCurrent needs the
 * timestamp to lie no further back than a configurable age. manageNavigation admits only links
 * from a carrier page's top frame; manageBusiness then runs a device action for "hyb" or enters
 * sub-number mode for "xiaohao". The link text and its parameters live in the shared instance, so
 * each check reads whatever the last urlString call stored.
 */
#include "web/UrlSchemeMananger.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "web/CallConfirmation.h"
#include "web/PageNavigationGate.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

constexpr const char* kPrefixSetting = "AppCallLinkPrefix";
constexpr const char* kPieceSettings[] = {"AppCallLinkPiece1", "AppCallLinkPiece2", "AppCallLinkPiece3"};
constexpr const char* kMaxAgeSetting = "AppCallLinkMaxAge";
constexpr std::int64_t kDefaultMaxAge = 600;
// A time stamp of this many digits or more counts milliseconds.
constexpr std::size_t kMillisecondDigits = 13;
constexpr const char* kSimAlertTitle = "提示";
constexpr const char* kSimAlertMessage = "您好，IOS10以上请按照操作步骤手动激活！系统正在不断更新中！";
constexpr const char* kSimAlertButton = "确定";
constexpr const char* kPhoneSettings = "prefs:root=Phone";
constexpr const char* kXiaoHaoEvent = "service_xiaohao";
// Below this system version the settings app opens on its phone page.
constexpr double kManualActivationVersion = 10;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// A function-static saver set through setContactSaver. While it is empty, contacts go to the
// address book manager instead.
UrlSchemeMananger::ContactSaver& contactSaver() {
    static UrlSchemeMananger::ContactSaver saver;
    return saver;
}

// Characters an address may hold as they stand.
bool formsAddress(const std::string& text) {
    for (unsigned char c : text) {
        // Control characters, space, DEL, non-ASCII bytes and the listed punctuation are refused,
        // so a callPhone number such as "123 456" dials nothing.
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

UrlSchemeMananger& UrlSchemeMananger::shareInstance() {
    // The instance is allocated once and never deleted, so it is never destroyed at program exit.
    static UrlSchemeMananger* const manager = new UrlSchemeMananger();
    return *manager;
}

void UrlSchemeMananger::setContactSaver(ContactSaver saver) { contactSaver() = std::move(saver); }

void UrlSchemeMananger::urlString(const std::optional<std::string>& url) {
    // An absent or empty link clears both the text and the parameters. A new link keeps the old
    // parameters until initUrlParamDic runs.
    if (!url || url->empty()) {
        urlString_.clear();
        urlParamDic_.clear();
        return;
    }
    urlString_ = *url;
}

std::string UrlSchemeMananger::parameter(const std::string& key) const {
    const auto it = urlParamDic_.find(key);
    return it == urlParamDic_.end() ? std::string() : it->second;
}

void UrlSchemeMananger::initUrlParamDic() {
    urlParamDic_.clear();
    const std::string prefix = setting(kPrefixSetting);
    if (prefix.empty() || !urlString_.starts_with(prefix)) return;
    // The prefix and the one character after it ("?") are skipped; nothing after them: no parameters.
    const std::size_t start = prefix.size() + 1;
    // With prefix "app", the link "app?" gives start 4, equal to its size, so no parameters are
    // stored.
    if (start >= urlString_.size()) return;
    const std::string query = urlString_.substr(start);
    std::size_t pos = 0;
    // The loop runs once past the last '&', so a trailing '&' adds an empty key, and a repeated
    // key keeps its last value. "a=1&b=x==" gives a="1" and b="x==".
    while (pos <= query.size()) {
        const auto amp = query.find('&', pos);
        const std::string piece = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        pos = amp == std::string::npos ? query.size() + 1 : amp + 1;
        const auto eq = piece.find('=');
        const std::string key = fnd::trimWhitespace(piece.substr(0, eq));
        std::string value;
        if (eq != std::string::npos) {
            const std::string rest = piece.substr(eq + 1);
            // One "=": the value trimmed. More: everything after the first "=", as it stands ("==" padding kept).
            value = rest.find('=') == std::string::npos ? fnd::trimWhitespace(rest) : rest;
        }
        urlParamDic_[key] = value;
    }
}

bool UrlSchemeMananger::isUrlSchemeBusiness() {
    const std::string prefix = setting(kPrefixSetting);
    if (urlString_.empty() || prefix.empty() || !urlString_.starts_with(prefix)) return false;
    initUrlParamDic();
    // value, business and timestamp must all be present, though any of them may be empty.
    return urlParamDic_.count("value") && urlParamDic_.count("business") && urlParamDic_.count("timestamp");
}

std::string UrlSchemeMananger::digest(const std::string& business, const std::string& timestamp) {
    // The text joins business, timestamp, then pieces 1, 2 and 3 in that order. Piece 2 is
    // appended again after the upper-case hex MD5, before Base64 encoding.
    const std::string text = business + timestamp + setting(kPieceSettings[0]) + setting(kPieceSettings[1]) +
                             setting(kPieceSettings[2]);
    const auto md5 = crypto::md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const std::string signed_ = crypto::toHexUpper(md5) + setting(kPieceSettings[1]);
    return crypto::base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(signed_.data()), signed_.size()));
}

bool UrlSchemeMananger::authenticationPassed() const {
    const auto value = urlParamDic_.find("value");
    if (value == urlParamDic_.end()) return false;
    // The comparison is exact, so a value that differs in case or padding fails.
    return value->second == digest(parameter("business"), parameter("timestamp"));
}

bool UrlSchemeMananger::isCurrent() const {
    const std::string stamp = parameter("timestamp");
    // At most 16 digits keeps stoll in range and the double exact. Signs, spaces and any other
    // characters reject the link.
    if (stamp.empty() || stamp.size() > 16 || stamp.find_first_not_of("0123456789") != std::string::npos) return false;
    double signedAt = static_cast<double>(std::stoll(stamp));
    // A stamp of 13 or more digits counts milliseconds, so 1234567890123 becomes 1234567890
    // seconds.
    if (stamp.size() >= kMillisecondDigits) signedAt = std::floor(signedAt / 1000);
    const double now = fnd::Clock::now();
    const auto maxAge = fnd::Settings::shared().integer(kMaxAgeSetting, kDefaultMaxAge);
    // A stamp later than now is refused, and so is one older than the max age, which is 600
    // seconds unless the setting says otherwise. A link signed 700 seconds ago fails with the
    // default.
    return signedAt <= now && now - signedAt <= static_cast<double>(maxAge);
}

std::string UrlSchemeMananger::getBusinessString() const { return parameter("business"); }

bool UrlSchemeMananger::isXiaoHaoBusiness() {
    return isUrlSchemeBusiness() && authenticationPassed() && isCurrent() && getBusinessString() == "xiaohao";
}

bool UrlSchemeMananger::manageNavigation(const ui::WebNavigationAction& action,
                                         const std::optional<std::string>& topDocument) {
    // Links from anywhere other than the top frame of an allowed page return false without
    // touching the stored link.
    if (!PageNavigationGate::fromCarrierTopFrame(action, topDocument)) return false;
    urlString(action.url);
    // The result is true for a valid, current signed link even when its business or method matches
    // no action below.
    const bool taken = isUrlSchemeBusiness() && authenticationPassed() && isCurrent();
    manageBusiness();
    return taken;
}

void UrlSchemeMananger::manageBusiness() {
    if (!isUrlSchemeBusiness() || !authenticationPassed()) return;
    if (!isCurrent()) {
        fnd::AppLog::log("app-call link: refused, signed too long ago or after now");
        return;
    }
    const std::string business = getBusinessString();
    if (business == "hyb") {
        runDeviceAction();
    } else if (business == "xiaohao") {
        if (parameter("method") == "gotoXHPersonPage") enterSubNumberMode();
    }
}

void UrlSchemeMananger::runDeviceAction() {
    const std::string method = parameter("method");
    fnd::AppLog::log("app-call link: method " + method);
    if (method.empty()) return;
    auto& app = ui::Application::shared();
    if (method == "callPhone") {
        const std::string number = parameter("number");
        // Only numbers made of plain address characters are offered, and even then the call waits
        // for the user's confirmation.
        if (!number.empty() && formsAddress(number)) CallConfirmation::ask("tel://" + number);
    } else if (method == "installAPNFile") {
        const std::string address = parameter("apnUrl");
        // A number is dialled only after the user's yes, whichever way it comes.
        if (address.size() > 4 && strncasecmp(address.c_str(), "tel:", 4) == 0)
            CallConfirmation::ask(address);
        else if (!address.empty())
            app.openURL(address);
    } else if (method == "gotoSIMApplication") {
        const std::string text = parameter("parseString");
        if (!text.empty()) ui::Pasteboard::general().setString(text);
        // parseString is copied to the pasteboard first either way. Below version 10 the settings
        // app opens; from 10 on, an alert asks for manual activation.
        if (device::SystemVersion::floatValue() < kManualActivationVersion) {
            app.openURL(kPhoneSettings);
        } else {
            ui::AlertView::create(kSimAlertTitle, kSimAlertMessage, {}, std::string(kSimAlertButton))->show();
        }
    }
}

void UrlSchemeMananger::saveXiaoHaoToContact() {
    const std::string number = parameter("xhNumber");
    if (number.empty()) {
        // With no number, flag "0" is stored and nothing is saved. With a number, flag "1" is
        // stored before the contact is written.
        PreferencesMgr::setXiaoHaoFlag(std::string("0"));
        return;
    }
    PreferencesMgr::setXiaoHaoFlag(std::string("1"));
    // A name whose escapes do not decode to UTF-8 counts as none.
    const std::string escaped = parameter("xhName");
    const auto decoded = escaped.empty() ? std::nullopt : fnd::percentUnescape(escaped);
    // An empty name, one that does not decode, or one that decodes to empty falls back to
    // kDefaultContactName.
    const std::string name = decoded && !decoded->empty() ? *decoded : std::string(kDefaultContactName);
    if (const auto& saver = contactSaver())
        saver(name, number);
    else
        SXAddressBookManager::manager().creatItemWithName(name, number);
}

void UrlSchemeMananger::popToTSVRootViewController() {
    auto nav = tabShellNavigation();
    // Does nothing when there is no tab-shell navigation or when it holds no screens.
    if (!nav || nav->viewControllers().empty()) return;
    nav->popToRootViewController(false);
}

void UrlSchemeMananger::enterSubNumberMode() {
    kit::AnalyticsClient::shared()->event(kXiaoHaoEvent);
    saveXiaoHaoToContact();
    // Pops to the root without animation first, so the sub-number root is pushed onto the tab
    // shell's root rather than above whatever screen was open.
    popToTSVRootViewController();
    if (auto nav = tabShellNavigation()) nav->pushViewController(TSVRootViewController::create(RootTypeSubNumber, 2), true);
}

}  // namespace kvn
