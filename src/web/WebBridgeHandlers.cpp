/*
 * Registers the web page's JavaScript bridge handlers for an IndexViewController. A static table
 * pairs each handler name with either a function that needs the owning screen or one that needs
 * none, and registerWebBridgeHandlers wraps the screen-bound entries so they run only while that
 * screen is alive. The handlers store and read the login record and post login notifications, give
 * device identifiers, cipher text with the body key, clear web data, keep recharge history,
 * sharing data and messages, start payments and push screens of other flows made by class name.
 * The exported bridge… helpers turn the page's data into text or objects in the same way for every
 * handler.
 */
#include "web/WebBridgeHandlers.h"

#include <functional>
#include <memory>
#include <vector>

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
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebsiteDataStore.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "web/IndexViewController.h"
#include "web/JsControlManager.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

// Posted by setCustInfo and getVerifiedSuccessData after the stored login record changes; the
// logout name below is posted by deleteCustInfo.
constexpr const char* kLoginChanged = "login.user.changed.notification";
constexpr const char* kLogoutChanged = "loginout.user.changed.notification";
// Posted only after setRechargeHistory has changed the stored numbers.
constexpr const char* kRechargeNumberChanged = "RECHARGE_NUMBER_CHANGED";
// Keychain service that, with kDeviceKey, addresses the entry where deviceIdentifierPair keeps the
// device identifier.
constexpr const char* kDeviceService = "XQDevices";
// Posted as is by the "updateRealName" handler, with no data.
constexpr const char* kUpdateRealName = "updateRealName";
// Title given to the customer-service chat screen that onlineService pushes.
constexpr const char* kChatTitle = "正在连接客服";
// The class operation by which another flow's screen takes its opening fields.
constexpr const char* kOpenWith = "openWith";
using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;
constexpr const char* kDeviceKey = "XQdeviceID";

using Screen = std::weak_ptr<IndexViewController>;
// A handler with the screen that owns the bridge (alive when it runs).
using ScreenHandler = std::function<void(IndexViewController&, const fnd::Json&, const ui::JsResponder&)>;

// Captures only a weak reference, so registered handlers never keep the screen alive; once it is
// gone the call is dropped and the page gets no answer at all.
ui::JsHandler onScreen(const Screen& screen, ScreenHandler handler) {
    return [screen, handler = std::move(handler)](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto owner = screen.lock()) handler(*owner, data, respond);
    };
}

// The empty-text answer that most handlers give once done, distinct from answerWithoutData.
void answerEmpty(const ui::JsResponder& respond) { respond(fnd::Json("")); }

// ---- account ----

void setCustInfo(IndexViewController& screen, const fnd::Json& data, const ui::JsResponder& respond) {
    // Text data is used as is and objects are serialized, so both forms reach the parser; an array
    // parses but fails the object check below.
    const auto text = bridgeDataText(data);
    const auto record = text ? fnd::parseJson(*text) : std::nullopt;
    // Bad data stores nothing and sends no notification, but the page still gets its empty answer.
    if (!record || !record->is_object()) {
        fnd::AppLog::log("setCustInfo: the data is not a login record; nothing stored");
        answerEmpty(respond);
        return;
    }
    // The login type and record are written before the notification, so observers of kLoginChanged
    // already read the new record.
    EBF::setlogin_type("1");
    EBF::InformationStringWrite(*text);
    fnd::NotificationCenter::defaultCenter().post(kLoginChanged);
    // The push alias is the login number, or "" when there is none; the result code is only
    // logged.
    kit::PushClient::shared()->setAlias(UserLoginDataManager::getLoginNum().value_or(""),
                                        [](int code, const std::string&) {
                                            fnd::AppLog::log("setCustInfo: push alias set, result " + std::to_string(code));
                                        });
    // Runs only when a chat-login service is installed; its success flag is ignored.
    if (const auto& loginChat = RoutingServices::shared().loginChat) loginChat([](bool) {});
    // A set tagString means another screen waits for this login; it is told through the weak
    // delegate and skipped when that screen is gone.
    if (screen.tagString) {
        if (auto waiting = screen.SSdeleagte.lock()) waiting->indexViewEndFinish(*screen.tagString);
    }
    // Account-dependent activities are refreshed and the saved money status is deleted after every
    // stored login.
    ActivityManager::shareInstance().updateActivitiesOnAccountChanged();
    PreferencesMgr::deleteMoneyStatus();
    answerEmpty(respond);
}

// With no stored record the page gets an answer without data rather than an empty text.
void getCustInfo(const ui::JsResponder& respond) {
    if (auto record = EBF::ReadInformationString()) respond(fnd::Json(*record));
    else respond.answerWithoutData();
}

// The user id is base64-encoded; without a logged-in user the answer is "".
void getSession(const ui::JsResponder& respond) {
    const auto custId = UserLoginDataManager::getUserId();
    respond(fnd::Json(custId ? CommonFunc::base64StringFromText(*custId) : std::string()));
}

// Only text or serialized object and array data changes the login type; numbers or null leave it,
// and the page is answered either way.
void loginType(const fnd::Json& data, const ui::JsResponder& respond) {
    if (auto text = bridgeDataText(data)) EBF::setlogin_type(*text);
    answerEmpty(respond);
}

// The record is deleted before the logout notification, so observers see it gone.
void deleteCustInfo(const ui::JsResponder& respond) {
    EBF::deleteCustInfo();
    fnd::NotificationCenter::defaultCenter().post(kLogoutChanged);
    answerEmpty(respond);
}

// ---- device, version, ciphering ----

std::string deviceIdentifierPair() {
    // The identifier persists in the keychain: on first use, or when the entry is empty, the
    // vendor identifier is stored, so later calls return the same value.
    auto identifier = fnd::Keychain::get(kDeviceService, kDeviceKey);
    if (!identifier || identifier->empty()) {
        identifier = device::DeviceInfo::current()->identifierForVendor();
        fnd::Keychain::set(kDeviceService, kDeviceKey, *identifier);
    }
    // Both "imei" and "mac" carry this one base64 value.
    const std::string encoded = CommonFunc::base64StringFromText(*identifier);
    return fnd::writeJson(fnd::Json::object({{"imei", encoded}, {"mac", encoded}}));
}

// A text setting is returned unchanged, an object setting is serialized, and a missing setting or
// any other kind gives "".
std::string npwLoginSession() {
    const auto value = fnd::Settings::shared().value("NPWLoginSession");
    if (!value) return "";
    if (value->is_string()) return value->get<std::string>();
    return value->is_object() ? fnd::writeJson(*value) : std::string();
}

// ---- web data and files ----

void clearWebCache(IndexViewController& screen, const ui::JsResponder& respond) {
    // Cookies and the URL cache are cleared asynchronously, and the answer is sent at once without
    // waiting for them.
    auto store = ui::WebsiteDataStore::shared();
    // The page reloads once both clearings have finished.
    auto remaining = std::make_shared<int>(2);
    std::weak_ptr<ui::WebView> view = screen.indexWebView();
    // Each completion decrements the shared counter: the first takes it from 2 to 1 and returns,
    // the second takes it to 0 and reloads. The view is held weakly, so a closed screen is not
    // reloaded.
    auto reloadWhenDone = [remaining, view] {
        if (--*remaining > 0) return;
        if (auto webView = view.lock()) webView->reload();
    };
    store->clearCookies(reloadWhenDone);
    store->clearURLCache(reloadWhenDone);
    answerEmpty(respond);
}

void setRechargeHistory(const fnd::Json& data) {
    // Other kinds of data change nothing and post no notification; this handler never answers.
    if (!data.is_string()) return;   // only a text counts
    const auto text = data.get<std::string>();
    // An empty text clears every stored number; any other text stores that number.
    if (text.empty()) PreferencesMgr::clearRechargeHistoryNumbers();
    else PreferencesMgr::setRechargeHistoryNumber(text);
    fnd::NotificationCenter::defaultCenter().post(kRechargeNumberChanged);
}

void getRechargeHistory(const ui::JsResponder& respond) {
    const auto history = PreferencesMgr::getRechargeHistoryNumbers();
    // Both missing and empty history are answered with "".
    respond(fnd::Json(history && !history->empty() ? *history : std::string()));
}

// ---- native flows ----

// A screen of another flow, made by class name and given its opening fields through
// the class's "openWith" operation when it has one.
std::shared_ptr<ui::ViewController> flowScreen(const std::string& className, const fnd::Json& fields) {
    // An unknown class name is logged and gives null, which pushOnTabShell and the forgetPassword
    // handler both ignore.
    auto& registry = ui::ClassRegistry::shared();
    auto screen = registry.createViewController(className);
    if (!screen) {
        fnd::AppLog::log("bridge: no screen " + className);
        return nullptr;
    }
    // The opening fields reach the screen only when its class registers an "openWith" operation;
    // otherwise they are dropped.
    if (const auto openWith = registry.operation<OpenWith>(className, kOpenWith)) (*openWith)(*screen, fields);
    return screen;
}

// Pushes animated onto the tab shell's navigation; a null screen or a missing navigation does
// nothing.
void pushOnTabShell(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen) return;
    if (auto nav = tabShellNavigation()) nav->pushViewController(screen, true);
}

// Any data that is not a JSON object, or text parsing to one, becomes an empty object, so callers
// just find their keys missing.
fnd::Json parsedObject(const fnd::Json& data) {
    const auto text = bridgeDataText(data);
    auto parsed = text ? fnd::parseJson(*text) : std::nullopt;
    return parsed && parsed->is_object() ? std::move(*parsed) : fnd::Json::object();
}

// The left item and the analytics event come before the chat exists, so they happen even when no
// chat screen can be made.
void onlineService(IndexViewController& screen) {
    screen.customLeftItem();
    kit::AnalyticsClient::shared()->event("home_customer_service");
    const auto& services = RoutingServices::shared();
    // Without a service-name provider the chatter is ""; without a chat factory, or when it gives
    // null, nothing is pushed.
    const std::string chatter = services.customerServiceName ? services.customerServiceName() : std::string();
    auto chat = services.makeChatScreen ? services.makeChatScreen(chatter, 0) : nullptr;
    if (!chat) return;
    chat->setTitle(kChatTitle);
    // The chat goes onto the calling screen's own navigation, not the tab shell's.
    if (auto nav = screen.navigationController()) nav->pushViewController(chat, true);
}

void toVelMora(IndexViewController& screen) {
    // A logged-in user gets the page for business code "0205"; otherwise the login page opens.
    screen.enterWebStr(UserLoginDataManager::isLogin() ? IndexViewController::bussCodeUrl("0205")
                                                       : IndexViewController::loginPageAddress());
}

void pullUpRealName(const fnd::Json& data) {
    // Does nothing for a logged-out user.
    if (!UserLoginDataManager::isLogin()) return;
    const auto record = UserLoginDataManager::getUserLoginDictionary();
    // Only a stored "isrealname" of exactly "0" stops here; any other value, a missing key or a
    // missing record opens the upload screen.
    if (record && jsonText(*record, "isrealname") == std::optional<std::string>("0")) return;
    fnd::Json fields = fnd::Json::object();
    // "backUrl" is the page's data when it is text, otherwise JSON null.
    fields["backUrl"] = data.is_string() ? data : fnd::Json(nullptr);
    pushOnTabShell(flowScreen("JVRDocumentUploadViewController", fields));
}

// Merges the page's "cnName" and "isrealname" into the stored login record: a key missing or null
// in the page is removed, any other value overwrites. Example: stored {"a":1,"cnName":"x"} and
// page {"isrealname":"1"} give {"a":1,"isrealname":"1"}.
void getVerifiedSuccessData(const fnd::Json& data) {
    const fnd::Json page = parsedObject(data);
    const auto stored = EBF::ReadInformationString();
    auto record = stored ? fnd::parseJson(*stored) : std::nullopt;
    // An unreadable stored record starts from an empty object, so only the two merged keys
    // survive.
    fnd::Json merged = record && record->is_object() ? std::move(*record) : fnd::Json::object();
    for (const char* key : {"cnName", "isrealname"}) {
        const auto it = page.find(key);
        if (it == page.end() || it->is_null()) merged.erase(key);
        else merged[key] = *it;
    }
    EBF::InformationStringWrite(fnd::writeJson(merged));
    fnd::NotificationCenter::defaultCenter().post(kLoginChanged);
}

// ---- sharing ----

// "setShareContent": the page's five values become the screen's share dictionary.
void setShareContent(IndexViewController& screen, const fnd::Json& data) {
    // Bad data gives none here, so the screen keeps its previous share dictionary.
    if (auto dictionary = bridgeShareContent(data)) screen.setShareDictionary(std::move(dictionary));
}

// "callUniShare": the page's own share dictionary, and the share button.
void keepShareDictionary(IndexViewController& screen, const fnd::Json& data, const ui::JsResponder& respond) {
    // The share button shows whatever the data is; unlike setShareContent, bad data sets the
    // dictionary to none.
    screen.showShareButton();
    screen.setShareDictionary(bridgeShareDictionary(data));
    answerEmpty(respond);
}

}  // namespace

// Numbers, booleans and null give none, so handlers treat them as absent.
std::optional<std::string> bridgeDataText(const fnd::Json& data) {
    if (data.is_string()) return data.get<std::string>();
    if (data.is_object() || data.is_array()) return fnd::writeJson(data);
    return std::nullopt;
}

// Answers the bundle's short version and ignores the data.
void bridgeServerVersion(const fnd::Json&, const ui::JsResponder& respond) {
    respond(fnd::Json(fnd::Bundle::shortVersion()));
}

void bridgeEncipher(const fnd::Json& data, const ui::JsResponder& respond) {
    const auto text = bridgeDataText(data);
    // Data that is not text or an object or array is answered with "".
    respond(fnd::Json(text ? CommonFunc::base64StringFromText(*text, CommonFunc::bodyKey()) : std::string()));
}

void bridgeDecipher(const fnd::Json& data, const ui::JsResponder& respond) {
    const auto text = bridgeDataText(data);
    // Missing or empty input gets the empty-text answer; text that fails to decipher gets an
    // answer without data.
    if (!text || text->empty()) {
        answerEmpty(respond);
        return;
    }
    if (auto plain = CommonFunc::textFromBase64String(*text, CommonFunc::bodyKey())) respond(fnd::Json(*plain));
    else respond.answerWithoutData();
}

// Selects the first tab, then pops its navigation to the root, animated; without a tab shell
// nothing happens.
void bridgeGoHomePage() {
    const auto& tabShell = RoutingServices::shared().tabShell;
    auto shell = tabShell ? tabShell() : nullptr;
    if (!shell) return;
    shell->changeSelectedIndexto(0);
    if (auto nav = shell->navigationController()) nav->popToRootViewController(true);
}

// Bad data is logged and gives none; otherwise the five fields "url_title", "desc", "url", "wxurl"
// and "img" are read, each missing one passed on as none.
std::optional<fnd::Json> bridgeShareContent(const fnd::Json& data) {
    const auto text = bridgeDataText(data);
    const auto content = text ? fnd::parseJson(*text) : std::nullopt;
    if (!content || !content->is_object()) {
        fnd::AppLog::log("setShareContent: the data is not an object; the share data stays");
        return std::nullopt;
    }
    return JsControlManager::getOldDicForTitle(jsonText(*content, "url_title"), jsonText(*content, "desc"),
                                               jsonText(*content, "url"), jsonText(*content, "wxurl"),
                                               jsonText(*content, "img"));
}

// Gives the parsed object only; any other data gives none.
std::optional<fnd::Json> bridgeShareDictionary(const fnd::Json& data) {
    const auto text = bridgeDataText(data);
    auto dictionary = text ? fnd::parseJson(*text) : std::nullopt;
    if (dictionary && dictionary->is_object()) return std::move(*dictionary);
    return std::nullopt;
}

// Every row the message database selects becomes an object, with missing text fields as "" and the
// state as decimal text; an empty database gives "[]".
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

namespace {

// One handler of the table: it acts on the screen that owns the bridge (and does
// nothing once that screen is gone), or needs no screen.
struct BridgeHandler {
    // Exactly one of onScreen and plain is set, by withScreen and withoutScreen; registration uses
    // plain whenever it is set.
    const char* name;
    ScreenHandler onScreen;
    ui::JsHandler plain;
};

BridgeHandler withScreen(const char* name, ScreenHandler handler) { return {name, std::move(handler), {}}; }
BridgeHandler withoutScreen(const char* name, ui::JsHandler handler) { return {name, {}, std::move(handler)}; }

// The list is cached on the screen's messageList before the page is answered with it.
void answerMessageList(IndexViewController& owner, const ui::JsResponder& respond) {
    owner.messageList = bridgeMessageList();
    respond(fnd::Json(owner.messageList));
}

// "callModifyNumberActivationOrder": the activation photos for the page's order.
void modifyNumberActivationOrder(const fnd::Json& data) {
    // Copies "order_id" to "modifyOrder" and "phone_number" to "deviceNumber", each JSON null when
    // jsonText gives none.
    const fnd::Json order = parsedObject(data);
    fnd::Json fields = fnd::Json::object();
    const auto textOrNull = [&](const char* key) {
        const auto text = jsonText(order, key);
        return text ? fnd::Json(*text) : fnd::Json(nullptr);
    };
    fields["modifyOrder"] = textOrNull("order_id");
    fields["deviceNumber"] = textOrNull("phone_number");
    pushOnTabShell(flowScreen("DucomentsTakingpicturesViewController", fields));
}

// The handlers in the carriers' registration order ("serverVersion" twice, the later in force).
const std::vector<BridgeHandler>& bridgeHandlers() {
    using Data = const fnd::Json&;
    using Respond = const ui::JsResponder&;
    using Owner = IndexViewController&;
    // Built once on first call and never freed, so the references it hands out stay valid for the
    // whole run.
    static const auto* const table = new std::vector<BridgeHandler>{
        // ---- sharing, service and device ----
        withScreen("setShareContent", [](Owner owner, Data data, Respond) { setShareContent(owner, data); }),
        withScreen("makemoney",
                   [](Owner owner, Data, Respond) {
                       // Shares the screen's dictionary, or an empty object when none is set,
                       // through the screen and its bridge; the page gets no answer.
                       JsControlManager::shareInstance().callUniShare(
                           owner.shareDictionary().value_or(fnd::Json::object()), owner, owner.bridge());
                   }),
        withoutScreen("umenganalytics",
                      [](Data data, Respond respond) {
                          // Any text or serialized data is used as the event id; the page is
                          // answered either way.
                          if (auto eventId = bridgeDataText(data)) kit::AnalyticsClient::shared()->event(*eventId);
                          answerEmpty(respond);
                      }),
        withScreen("onlineService", [](Owner owner, Data, Respond) { onlineService(owner); }),
        withScreen("openPhone", [](Owner owner, Data, Respond) { owner.openPhone(); }),
        withoutScreen("serverVersion", bridgeServerVersion),
        withScreen("getCamera",
                   [](Owner owner, Data data, Respond) { owner.getCamera(bridgeDataText(data).value_or("")); }),
        withoutScreen("getDeviceId", [](Data, Respond respond) { respond(fnd::Json(PreferencesMgr::getDeviceId())); }),
        withScreen("getPhotoAlbum",
                   [](Owner owner, Data data, Respond respond) {
                       owner.getPhotoAlbum(bridgeDataText(data).value_or(""));
                       answerEmpty(respond);
                   }),
        // ---- account and window ----
        withScreen("setCustInfo", setCustInfo),
        withoutScreen("getCustInfo", [](Data, Respond respond) { getCustInfo(respond); }),
        withScreen("closeWindow",
                   [](Owner owner, Data, Respond respond) {
                       // The strong reference keeps the screen alive through closeWindow and the
                       // answer, even if closing drops its other owners.
                       auto keep = owner.shared_from_this();
                       owner.closeWindow();
                       answerEmpty(respond);
                   }),
        withoutScreen("serverVersion", bridgeServerVersion),
        // ---- payments ----
        withScreen("callUniPay",
                   [](Owner owner, Data data, Respond respond) {
                       // Held for the same reason as in closeWindow: the payment flow must not end
                       // the screen's life while this handler still uses it.
                       auto keep = owner.shared_from_this();
                       owner.goToUnifiedPayData(bridgeDataText(data).value_or(""));
                       answerEmpty(respond);
                   }),
        withScreen("callUniShare", keepShareDictionary),
        withScreen("alibabaPay",
                   [](Owner owner, Data data, Respond respond) {
                       auto keep = owner.shared_from_this();
                       owner.alibabaPay(bridgeDataText(data).value_or(""));
                       answerEmpty(respond);
                   }),
        withoutScreen("wxpay", [](Data data, Respond) { IndexViewController::wxpay(bridgeDataText(data)); }),
        // ---- session, messages and place ----
        withoutScreen("getSession", [](Data, Respond respond) { getSession(respond); }),
        withScreen("clearWebCache", [](Owner owner, Data, Respond respond) { clearWebCache(owner, respond); }),
        withoutScreen("login_type", loginType),
        withoutScreen("deleteCustInfo", [](Data, Respond respond) { deleteCustInfo(respond); }),
        withScreen("setMsgRead",
                   [](Owner owner, Data data, Respond respond) {
                       // Marks the message with the page's id as state "0", then answers with the
                       // refreshed list; without an id only the list is sent.
                       if (auto id = bridgeDataText(data)) FMDBManager::shareInstance().upDateWithState("0", *id);
                       answerMessageList(owner, respond);
                   }),
        withScreen("getMessage", [](Owner owner, Data, Respond respond) { answerMessageList(owner, respond); }),
        withoutScreen("getMacAddress", [](Data, Respond respond) { respond(fnd::Json(deviceIdentifierPair())); }),
        withScreen("localInfo",
                   [](Owner owner, Data, Respond respond) {
                       // Answers the position text as it stands right after local_init returns.
                       owner.local_init();
                       respond(fnd::Json(owner.positionText()));
                   }),
        withScreen("getCity",
                   [](Owner owner, Data, Respond respond) {
                       owner.local_init();
                       answerEmpty(respond);
                   }),
        withScreen("titleName",
                   [](Owner owner, Data data, Respond respond) {
                       // The page is answered before the title changes, and non-text data leaves
                       // the title as it is.
                       answerEmpty(respond);
                       if (auto title = bridgeDataText(data)) owner.setBarTitle(*title);
                   }),
        withoutScreen("clearUserInfo", [](Data, Respond) { DocumentsCleanup::run(); }),
        withScreen("phoneBook", [](Owner owner, Data, Respond) { owner.showContactView(); }),
        withoutScreen("setRechargeHistory", [](Data data, Respond) { setRechargeHistory(data); }),
        withoutScreen("getRechargeHistory", [](Data, Respond respond) { getRechargeHistory(respond); }),
        // ---- other flows ----
        withScreen("toVelMora", [](Owner owner, Data, Respond) { toVelMora(owner); }),
        withoutScreen("getNPWLoginSession", [](Data, Respond respond) { respond(fnd::Json(npwLoginSession())); }),
        withoutScreen("gotoXiaoHao",
                      [](Data, Respond) {
                          // The tab shell returns to its root without animation before the
                          // sub-number token and flag are fetched.
                          if (auto nav = tabShellNavigation()) nav->popToRootViewController(false);
                          ActivityManager::shareInstance().getXiaoHaoTokenAndFlag();
                      }),
        withoutScreen("getVerifiedSuccessData", [](Data data, Respond) { getVerifiedSuccessData(data); }),
        withoutScreen("encrypDataWithdes", bridgeEncipher),
        withoutScreen("decrypDataWithdes", bridgeDecipher),
        withoutScreen("goHomePage", [](Data, Respond) { bridgeGoHomePage(); }),
        withoutScreen("copyContentToPasteboard",
                      [](Data data, Respond) {
                          // Only non-empty text reaches the pasteboard; this handler never
                          // answers.
                          if (data.is_string() && !data.get_ref<const std::string&>().empty())
                              ui::Pasteboard::general().setString(data.get<std::string>());
                      }),
        withoutScreen("callNumberActivation",
                      [](Data, Respond) {
                          pushOnTabShell(flowScreen("NumberActivationViewController", fnd::Json::object()));
                      }),
        withoutScreen("callModifyNumberActivationOrder", [](Data data, Respond) { modifyNumberActivationOrder(data); }),
        withoutScreen("pullUpRealName", [](Data data, Respond) { pullUpRealName(data); }),
        withoutScreen("updateRealName",
                      [](Data, Respond) { fnd::NotificationCenter::defaultCenter().post(kUpdateRealName); }),
        withScreen("forgetPassword",
                   [](Owner owner, Data, Respond) {
                       // The reset screen goes onto the calling screen itself, and nothing happens
                       // when its class is unknown.
                       if (auto reset = flowScreen("VerifyPhoneViewController", fnd::Json::object()))
                           owner.pushViewController(reset);
                   }),
    };
    return *table;
}

}  // namespace

// Names come out in table order, so "serverVersion" appears twice.
std::vector<std::string> webBridgeHandlerNames() {
    std::vector<std::string> names;
    for (const auto& handler : bridgeHandlers()) names.emplace_back(handler.name);
    return names;
}

void registerWebBridgeHandlers(IndexViewController& screenRef, ui::JsBridge& bridge) {
    // The screen must already be owned by a shared pointer for shared_from_this to work; only a
    // weak reference to it goes into the handlers.
    const Screen screen = std::static_pointer_cast<IndexViewController>(screenRef.shared_from_this());
    for (const auto& handler : bridgeHandlers())
        bridge.registerHandler(handler.name, handler.plain ? handler.plain : onScreen(screen, handler.onScreen));
}

}  // namespace kvn
