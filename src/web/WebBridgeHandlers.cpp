#include "web/WebBridgeHandlers.h"

#include <functional>
#include <memory>

#include "core/CommonFunc.h"
#include "core/DocumentsCleanup.h"
#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/PushClient.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebsiteDataStore.h"
#include "shell/RoutingServices.h"
#include "web/IndexViewController.h"

namespace kvn {

const char* const kWebBridgeHandlerNames[44] = {
    "setShareContent", "makemoney", "umenganalytics", "onlineService", "openPhone", "serverVersion", "getCamera",
    "getDeviceId", "getPhotoAlbum", "setCustInfo", "getCustInfo", "closeWindow", "serverVersion", "callUniPay",
    "callUniShare", "alibabaPay", "wxpay", "getSession", "clearWebCache", "login_type", "deleteCustInfo",
    "setMsgRead", "getMessage", "getMacAddress", "localInfo", "getCity", "titleName", "clearUserInfo", "phoneBook",
    "setRechargeHistory", "getRechargeHistory", "toVelMora", "getNPWLoginSession", "gotoXiaoHao",
    "getVerifiedSuccessData", "encrypDataWithdes", "decrypDataWithdes", "goHomePage", "copyContentToPasteboard",
    "callNumberActivation", "callModifyNumberActivationOrder", "pullUpRealName", "updateRealName",
    "forgetPassword"};

namespace {

constexpr const char* kLoginChanged = "login.user.changed.notification";
constexpr const char* kLogoutChanged = "loginout.user.changed.notification";
constexpr const char* kRechargeNumberChanged = "RECHARGE_NUMBER_CHANGED";
constexpr const char* kDeviceService = "XQDevices";
constexpr const char* kDeviceKey = "XQdeviceID";

using Screen = std::weak_ptr<IndexViewController>;
// A handler with the screen that owns the bridge (alive when it runs).
using ScreenHandler = std::function<void(IndexViewController&, const fnd::Json&, const ui::JsResponder&)>;

ui::JsHandler onScreen(const Screen& screen, ScreenHandler handler) {
    return [screen, handler = std::move(handler)](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto owner = screen.lock()) handler(*owner, data, respond);
    };
}

void answerEmpty(const ui::JsResponder& respond) { respond(fnd::Json("")); }

// ---- account ----

void setCustInfo(IndexViewController& screen, const fnd::Json& data, const ui::JsResponder& respond) {
    const auto text = bridgeDataText(data);
    const auto record = text ? fnd::parseJson(*text) : std::nullopt;
    if (!record || !record->is_object()) {
        fnd::AppLog::log("setCustInfo: the data is not a login record; nothing stored");
        answerEmpty(respond);
        return;
    }
    EBF::setlogin_type("1");
    EBF::InformationStringWrite(*text);
    fnd::NotificationCenter::defaultCenter().post(kLoginChanged);
    kit::PushClient::shared()->setAlias(UserLoginDataManager::getLoginNum().value_or(""),
                                        [](int code, const std::string&) {
                                            fnd::AppLog::log("setCustInfo: push alias set, result " + std::to_string(code));
                                        });
    if (const auto& loginChat = RoutingServices::shared().loginChat) loginChat([](bool) {});
    if (screen.tagString) {
        if (auto waiting = screen.SSdeleagte.lock()) waiting->indexViewEndFinish(*screen.tagString);
    }
    ActivityManager::shareInstance().updateActivitiesOnAccountChanged();
    PreferencesMgr::deleteMoneyStatus();
    answerEmpty(respond);
}

void getCustInfo(const ui::JsResponder& respond) {
    if (auto record = EBF::ReadInformationString()) respond(fnd::Json(*record));
    else respond.answerWithoutData();
}

void getSession(const ui::JsResponder& respond) {
    const auto custId = UserLoginDataManager::getUserId();
    respond(fnd::Json(custId ? CommonFunc::base64StringFromText(*custId) : std::string()));
}

void loginType(const fnd::Json& data, const ui::JsResponder& respond) {
    if (auto text = bridgeDataText(data)) EBF::setlogin_type(*text);
    answerEmpty(respond);
}

void deleteCustInfo(const ui::JsResponder& respond) {
    EBF::deleteCustInfo();
    fnd::NotificationCenter::defaultCenter().post(kLogoutChanged);
    answerEmpty(respond);
}

// ---- device, version, ciphering ----

std::string deviceIdentifierPair() {
    auto identifier = fnd::Keychain::get(kDeviceService, kDeviceKey);
    if (!identifier || identifier->empty()) {
        identifier = device::DeviceInfo::current()->identifierForVendor();
        fnd::Keychain::set(kDeviceService, kDeviceKey, *identifier);
    }
    const std::string encoded = CommonFunc::base64StringFromText(*identifier);
    return fnd::writeJson(fnd::Json::object({{"imei", encoded}, {"mac", encoded}}));
}

void encipher(const fnd::Json& data, const ui::JsResponder& respond) {
    const auto text = bridgeDataText(data);
    respond(fnd::Json(text ? CommonFunc::base64StringFromText(*text, CommonFunc::bodyKey()) : std::string()));
}

void decipher(const fnd::Json& data, const ui::JsResponder& respond) {
    const auto text = bridgeDataText(data);
    if (!text || text->empty()) {
        answerEmpty(respond);
        return;
    }
    if (auto plain = CommonFunc::textFromBase64String(*text, CommonFunc::bodyKey())) respond(fnd::Json(*plain));
    else respond.answerWithoutData();
}

std::string npwLoginSession() {
    const auto value = fnd::Settings::shared().value("NPWLoginSession");
    if (!value) return "";
    if (value->is_string()) return value->get<std::string>();
    return value->is_object() ? fnd::writeJson(*value) : std::string();
}

// ---- web data and files ----

void clearWebCache(IndexViewController& screen, const ui::JsResponder& respond) {
    auto store = ui::WebsiteDataStore::shared();
    // The page reloads once both clearings have finished.
    auto remaining = std::make_shared<int>(2);
    std::weak_ptr<ui::WebView> view = screen.indexWebView();
    auto reloadWhenDone = [remaining, view] {
        if (--*remaining > 0) return;
        if (auto webView = view.lock()) webView->reload();
    };
    store->clearCookies(reloadWhenDone);
    store->clearURLCache(reloadWhenDone);
    answerEmpty(respond);
}

void setRechargeHistory(const fnd::Json& data) {
    if (!data.is_string()) return;   // only a text counts
    const auto text = data.get<std::string>();
    if (text.empty()) PreferencesMgr::clearRechargeHistoryNumbers();
    else PreferencesMgr::setRechargeHistoryNumber(text);
    fnd::NotificationCenter::defaultCenter().post(kRechargeNumberChanged);
}

void getRechargeHistory(const ui::JsResponder& respond) {
    const auto history = PreferencesMgr::getRechargeHistoryNumbers();
    respond(fnd::Json(history && !history->empty() ? *history : std::string()));
}

// Handlers of flows that come later: they answer as the table says and do nothing else yet.
ui::JsHandler notYetAvailable(const char* name, bool answers) {
    return [name, answers](const fnd::Json&, const ui::JsResponder& respond) {
        fnd::AppLog::log(std::string("bridge: ") + name + " is not available yet");
        if (answers) answerEmpty(respond);
    };
}

}  // namespace

std::optional<std::string> bridgeDataText(const fnd::Json& data) {
    if (data.is_string()) return data.get<std::string>();
    if (data.is_object() || data.is_array()) return fnd::writeJson(data);
    return std::nullopt;
}

std::string bridgeMessageList() {
    fnd::Json list = fnd::Json::array();
    for (const auto& message : FMDBManager::shareInstance().select()) {
        list.push_back(fnd::Json::object({{"date", message.date.value_or("")},
                                          {"msgid", message.msgid.value_or("")},
                                          {"contentDesc", message.contentDesc.value_or("")},
                                          {"state", std::to_string(message.state)}}));
    }
    return fnd::writeJson(list);
}

void registerWebBridgeHandlers(IndexViewController& screenRef, ui::JsBridge& bridge) {
    const Screen screen = std::static_pointer_cast<IndexViewController>(screenRef.shared_from_this());
    const auto plain = [](std::function<void(const fnd::Json&, const ui::JsResponder&)> handler) { return handler; };

    const auto serverVersion = plain([](const fnd::Json&, const ui::JsResponder& respond) {
        respond(fnd::Json(fnd::Bundle::shortVersion()));
    });
    const auto messageList = [](IndexViewController& owner, const ui::JsResponder& respond) {
        owner.messageList = bridgeMessageList();
        respond(fnd::Json(owner.messageList));
    };

    bridge.registerHandler("setShareContent", notYetAvailable("setShareContent", false));
    bridge.registerHandler("makemoney", notYetAvailable("makemoney", false));
    bridge.registerHandler("umenganalytics", plain([](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto eventId = bridgeDataText(data)) kit::AnalyticsClient::shared()->event(*eventId);
        answerEmpty(respond);
    }));
    bridge.registerHandler("onlineService", notYetAvailable("onlineService", false));
    bridge.registerHandler("openPhone", notYetAvailable("openPhone", false));
    bridge.registerHandler("serverVersion", serverVersion);
    bridge.registerHandler("getCamera", notYetAvailable("getCamera", false));
    bridge.registerHandler("getDeviceId", plain([](const fnd::Json&, const ui::JsResponder& respond) {
        respond(fnd::Json(PreferencesMgr::getDeviceId()));
    }));
    bridge.registerHandler("getPhotoAlbum", notYetAvailable("getPhotoAlbum", true));
    bridge.registerHandler("setCustInfo", onScreen(screen, setCustInfo));
    bridge.registerHandler("getCustInfo", plain([](const fnd::Json&, const ui::JsResponder& respond) { getCustInfo(respond); }));
    bridge.registerHandler("closeWindow", onScreen(screen, [](IndexViewController& owner, const fnd::Json&,
                                                              const ui::JsResponder& respond) {
        auto keep = owner.shared_from_this();
        owner.closeWindow();
        answerEmpty(respond);
    }));
    bridge.registerHandler("serverVersion", serverVersion);
    bridge.registerHandler("callUniPay", notYetAvailable("callUniPay", true));
    bridge.registerHandler("callUniShare", notYetAvailable("callUniShare", true));
    bridge.registerHandler("alibabaPay", notYetAvailable("alibabaPay", true));
    bridge.registerHandler("wxpay", notYetAvailable("wxpay", false));
    bridge.registerHandler("getSession", plain([](const fnd::Json&, const ui::JsResponder& respond) { getSession(respond); }));
    bridge.registerHandler("clearWebCache", onScreen(screen, [](IndexViewController& owner, const fnd::Json&,
                                                                const ui::JsResponder& respond) {
        clearWebCache(owner, respond);
    }));
    bridge.registerHandler("login_type", plain(loginType));
    bridge.registerHandler("deleteCustInfo", plain([](const fnd::Json&, const ui::JsResponder& respond) {
        deleteCustInfo(respond);
    }));
    bridge.registerHandler("setMsgRead", onScreen(screen, [messageList](IndexViewController& owner, const fnd::Json& data,
                                                                        const ui::JsResponder& respond) {
        if (auto id = bridgeDataText(data)) FMDBManager::shareInstance().upDateWithState("0", *id);
        messageList(owner, respond);
    }));
    bridge.registerHandler("getMessage", onScreen(screen, [messageList](IndexViewController& owner, const fnd::Json&,
                                                                        const ui::JsResponder& respond) {
        messageList(owner, respond);
    }));
    bridge.registerHandler("getMacAddress", plain([](const fnd::Json&, const ui::JsResponder& respond) {
        respond(fnd::Json(deviceIdentifierPair()));
    }));
    bridge.registerHandler("localInfo", notYetAvailable("localInfo", true));
    bridge.registerHandler("getCity", notYetAvailable("getCity", true));
    bridge.registerHandler("titleName", onScreen(screen, [](IndexViewController& owner, const fnd::Json& data,
                                                            const ui::JsResponder& respond) {
        answerEmpty(respond);
        if (auto title = bridgeDataText(data)) owner.setBarTitle(*title);
    }));
    bridge.registerHandler("clearUserInfo", plain([](const fnd::Json&, const ui::JsResponder&) {
        DocumentsCleanup::run();
    }));
    bridge.registerHandler("phoneBook", notYetAvailable("phoneBook", false));
    bridge.registerHandler("setRechargeHistory", plain([](const fnd::Json& data, const ui::JsResponder&) {
        setRechargeHistory(data);
    }));
    bridge.registerHandler("getRechargeHistory", plain([](const fnd::Json&, const ui::JsResponder& respond) {
        getRechargeHistory(respond);
    }));
    bridge.registerHandler("toVelMora", notYetAvailable("toVelMora", false));
    bridge.registerHandler("getNPWLoginSession", plain([](const fnd::Json&, const ui::JsResponder& respond) {
        respond(fnd::Json(npwLoginSession()));
    }));
    bridge.registerHandler("gotoXiaoHao", notYetAvailable("gotoXiaoHao", false));
    bridge.registerHandler("getVerifiedSuccessData", notYetAvailable("getVerifiedSuccessData", false));
    bridge.registerHandler("encrypDataWithdes", plain(encipher));
    bridge.registerHandler("decrypDataWithdes", plain(decipher));
    bridge.registerHandler("goHomePage", notYetAvailable("goHomePage", false));
    bridge.registerHandler("copyContentToPasteboard", notYetAvailable("copyContentToPasteboard", false));
    bridge.registerHandler("callNumberActivation", notYetAvailable("callNumberActivation", false));
    bridge.registerHandler("callModifyNumberActivationOrder", notYetAvailable("callModifyNumberActivationOrder", false));
    bridge.registerHandler("pullUpRealName", notYetAvailable("pullUpRealName", false));
    bridge.registerHandler("updateRealName", notYetAvailable("updateRealName", false));
    bridge.registerHandler("forgetPassword", notYetAvailable("forgetPassword", false));
}

}  // namespace kvn
