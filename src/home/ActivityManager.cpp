#include "home/ActivityManager.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/PushPayload.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/text.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <limits>

namespace kvn {

namespace {

struct PageEntry {
    const char* page;
    const char* notification;
};

constexpr PageEntry kPages[] = {
    {"home", "Home_View_Activity_changed_notification"},
    {"wealth", "Caifu_View_Activity_changed_notification"},
    {"mywealth", "My_Caifu_View_Activity_changed_notification"},
    {"my", "My_View_Activity_changed_notification"},
    {"mysign", "MySign_View_Activity_changed_notification"},
    {"superrecharge", "TSVHome_View_Activity_changed_notification"},
};

// The pages getActivities downloads, in order.
constexpr const char* kDownloadedPages[] = {"home", "wealth", "mywealth", "my", "superrecharge"};

constexpr double kThrottleSeconds = 30;
constexpr const char* kThrottleKeyPrefix = "lastUpdateTime";

// The value under `key`, none when it is missing or null.
const fnd::Json* member(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || ActivityManager::isNull(&*it)) return nullptr;
    return &*it;
}

// A text field: a text as sent, a number in its "%@" form; any other kind counts
// as absent (the phone would stop on it).
std::optional<std::string> textOf(const fnd::Json& object, const char* key, std::optional<std::string> absent) {
    const fnd::Json* value = member(object, key);
    if (!value) return absent;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number()) return fnd::describe(*value);
    return absent;
}

// An integer field read the phone's way: a text's leading number (saturating), a
// whole number cut to 32 bits, a real truncated (saturating), a boolean 1 or 0.
std::int32_t int32Of(const fnd::Json& object, const char* key, std::int32_t absent) {
    const fnd::Json* value = member(object, key);
    if (!value) return absent;
    if (value->is_string()) return fnd::intValue(value->get_ref<const std::string&>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isnan(d)) return 0;
        if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(d);
    }
    if (value->is_number() || value->is_boolean())
        return static_cast<std::int32_t>(PushPayload::integerOf(*value));
    return absent;
}

std::int64_t int64Of(const fnd::Json& object, const char* key, std::int64_t absent) {
    const fnd::Json* value = member(object, key);
    if (!value) return absent;
    if (value->is_string() || value->is_number() || value->is_boolean()) return PushPayload::integerOf(*value);
    return absent;
}

// A real field read as a single-precision float, then widened.
double floatOf(const fnd::Json& object, const char* key, double absent) {
    const fnd::Json* value = member(object, key);
    if (!value) return absent;
    if (value->is_string()) return static_cast<double>(fnd::floatValue(value->get_ref<const std::string&>()));
    if (value->is_number()) return static_cast<double>(static_cast<float>(value->get<double>()));
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return absent;
}

std::string serverBase() { return fnd::Settings::shared().string("ServerBase"); }

void runOnMain(ActivityManager::Completion completion) {
    if (completion) fnd::RunLoop::main().post(std::move(completion));
}

}  // namespace

ActivityManager& ActivityManager::shareInstance() {
    static ActivityManager* instance = new ActivityManager();
    return *instance;
}

void ActivityManager::reset() {
    auto& manager = shareInstance();
    manager.activitiesDic_.clear();
    manager.isNeedPostNotifi_ = false;
    manager.updateWealth_ = false;
    manager.updateTSVHome_ = false;
    manager.hideHud();
    manager.entering_ = false;
    manager.renewed_ = false;
    ++manager.entryId_;
}

// ---- reading replies --------------------------------------------------------------

bool ActivityManager::isNull(const fnd::Json* value) { return value == nullptr || value->is_null(); }

std::shared_ptr<LayoutModel> ActivityManager::parseToLayoutModel(const fnd::Json& section) {
    auto model = std::make_shared<LayoutModel>();
    model->sortIndex = int32Of(section, "actindex", -1);
    model->type = int32Of(section, "acttype", 0);
    model->layoutModel = int32Of(section, "modelayouttype", -1);
    model->title = textOf(section, "modename", "");
    model->titleColor = textOf(section, "modenamecolor", "");
    model->subTitle = textOf(section, "modeacttxt", "");
    model->picUrl = textOf(section, "modeicourl", "");
    model->url = textOf(section, "modeacturl", "");
    model->colNum = int32Of(section, "columnNum", 2);
    model->cellScale = floatOf(section, "aspectRatio", 1.0);
    return model;
}

std::shared_ptr<ActivityModel> ActivityManager::parseToActivityModel(const fnd::Json* item) {
    auto model = std::make_shared<ActivityModel>();
    if (!item || !item->is_object()) return model;
    model->actId = textOf(*item, "actId", std::nullopt);
    model->introduction = textOf(*item, "actintroduction", "");
    model->title = textOf(*item, "acttitle", "");
    model->name = textOf(*item, "dataname", "");
    model->status = textOf(*item, "actstatus", "");
    const fnd::Json* isLogin = member(*item, "isLogin");
    model->isNeedLogin = isLogin && (isLogin->is_string() || isLogin->is_number() || isLogin->is_boolean()) &&
                         int32Of(*item, "isLogin", 1) == 0;
    model->actionType = textOf(*item, "actiontype", "");
    model->url = textOf(*item, "acturl", "");
    model->picUrl = textOf(*item, "actpurl", "");
    model->productMount = floatOf(*item, "productMount", 0.0);
    model->showName = textOf(*item, "showName", "");
    model->umengKey = textOf(*item, "umengKey", "");
    model->discountInfoPosition = int64Of(*item, "discount_info_position", -1);
    model->discountInfo = textOf(*item, "discount_info", "");
    model->discountBgColor = textOf(*item, "discount_info_color", "");
    return model;
}

ActivityLayout ActivityManager::readSections(const fnd::Json& actlist, const std::string& page) {
    ActivityLayout layout;
    if (!actlist.is_array()) return layout;
    static const fnd::Json kNoSection = fnd::Json::object();
    layout.reserve(actlist.size());
    for (const auto& element : actlist) {
        // A section that is not an object reads as one without keys: no row.
        const fnd::Json& section = element.is_object() ? element : kNoSection;
        const std::int32_t type = int32Of(section, "acttype", 0);
        LayoutSection out;
        out.layoutModel = parseToLayoutModel(section);
        out.layoutModel->type = type;
        out.layoutModel->viewType = page;
        const fnd::Json* items = member(section, "actdata");
        if (items && items->is_array() && !items->empty()) {
            std::vector<std::shared_ptr<ActivityModel>> models;
            models.reserve(items->size());
            std::int32_t index = 0;
            for (const auto& item : *items) {
                auto model = parseToActivityModel(&item);
                model->type = type;
                model->indexSort = index++;
                model->layoutCode = out.layoutModel->layoutModel;
                model->layoutPageName = page;
                models.push_back(std::move(model));
            }
            out.activityModels = std::move(models);
        }
        layout.push_back(std::move(out));
    }
    return layout;
}

// ---- download and cache -----------------------------------------------------------

std::string ActivityManager::requestBody(const std::string& page) {
    const ui::Size screen = ui::Screen::main().size();
    const bool lowLevel = screen.width == 320 && (screen.height == 480 || screen.height == 568);
    fnd::Json body = fnd::Json::object();
    body["pagesize"] = "100";
    body["index"] = "0";
    body["pagename"] = page;
    body["actchannel"] = "4";
    body["appOs"] = "3";
    body["appVersion"] = fnd::Bundle::shortVersion();
    body["phone"] = UserLoginDataManager::getLoginNum().value_or("");
    body["picLevel"] = lowLevel ? "1" : "2";
    // The delegate's device token; nothing ever sets it.
    body["imei"] = "";
    body["token"] = UserLoginDataManager::getToken().value_or("");
    body["userid"] = UserLoginDataManager::getJvr_user_id().value_or("");
    return fnd::writeJson(body);
}

std::optional<std::string> ActivityManager::notificationName(const std::string& page) {
    for (const auto& entry : kPages)
        if (page == entry.page) return std::string(entry.notification);
    return std::nullopt;
}

void ActivityManager::downoadActivities(const std::optional<std::string>& page, Completion completion) {
    if (!page || page->empty()) {
        runOnMain(std::move(completion));
        return;
    }
    PostHttpRequest::POSTRequestUrlStr(
        serverBase() + kQueryActivityListPath, requestBody(*page), CommonFunc::bodyKey(),
        [page = *page, completion](const fnd::Bytes& reply) {
            shareInstance().handleReply(reply, page);
            if (completion) completion();
        },
        [page = *page, completion](const net::HttpError& error) {
            fnd::AppLog::log("activities " + page + ": request failed (" + std::to_string(error.code) + ")");
            if (completion) completion();
        });
}

void ActivityManager::handleReply(const fnd::Bytes& reply, const std::string& page) {
    if (!reply.empty()) {
        isNeedPostNotifi_ = true;
        const std::string text(reply.begin(), reply.end());
        const auto deciphered =
            fnd::isValidUtf8(text) ? CommonFunc::textFromBase64String(text, CommonFunc::bodyKey()) : std::nullopt;
        parseJsonString(deciphered, page);
    }
    if (!isNeedPostNotifi_) return;
    isNeedPostNotifi_ = false;
    if (const auto name = notificationName(page)) fnd::NotificationCenter::defaultCenter().post(*name);
}

void ActivityManager::parseJsonString(const std::optional<std::string>& text, const std::string& page) {
    if (!text) return;
    const auto reply = fnd::parseJson(*text);
    if (!reply || !reply->is_object() || !PostHttpRequest::getRespCodeisSuccess(reply)) return;
    activitiesDic_.erase(page);
    PreferencesMgr::saveActivities(*text, page);
    const fnd::Json* actlist = member(*reply, "actlist");
    if (actlist && actlist->is_array() && !actlist->empty()) activitiesDic_[page] = readSections(*actlist, page);
}

ActivityLayout ActivityManager::getActivity(const std::string& page) {
    if (const auto it = activitiesDic_.find(page); it != activitiesDic_.end()) return it->second;
    // A miss drops every page; each is rebuilt from its own cached text when next read.
    activitiesDic_.clear();
    const auto cached = PreferencesMgr::getActivities(page);
    if (cached && !cached->empty()) {
        parseJsonString(cached, page);
        if (const auto it = activitiesDic_.find(page); it != activitiesDic_.end()) return it->second;
    }
    return {};
}

ActivityLayout ActivityManager::readPage(const std::string& page) {
    isNeedPostNotifi_ = false;
    return getActivity(page);
}

ActivityLayout ActivityManager::getHomeViewActivity() {
    auto layout = readPage("home");
    return layout.empty() ? getHomeDefaultActivity() : layout;
}

ActivityLayout ActivityManager::getCaiFuViewActivity() {
    auto layout = readPage("wealth");
    return layout.empty() ? getCaiFuDefaultActivity() : layout;
}

ActivityLayout ActivityManager::getMyCaiFuViewActivity() { return readPage("mywealth"); }
ActivityLayout ActivityManager::getMyViewActivity() { return readPage("my"); }
ActivityLayout ActivityManager::getMySignViewActivity() { return readPage("mysign"); }
ActivityLayout ActivityManager::getTSVHomeViewActivity() { return readPage("superrecharge"); }

void ActivityManager::freshDownload(const std::string& page, Completion completion) {
    isNeedPostNotifi_ = true;
    downoadActivities(page, std::move(completion));
}

void ActivityManager::updateHomeViewActivity(Completion completion) { freshDownload("home", std::move(completion)); }
void ActivityManager::updateCaiFuViewActivity(Completion completion) {
    freshDownload("wealth", std::move(completion));
}
void ActivityManager::updateMyCaiFuViewActivity(Completion completion) {
    freshDownload("mywealth", std::move(completion));
}
void ActivityManager::updateMyViewActivity(Completion completion) { freshDownload("my", std::move(completion)); }
void ActivityManager::updateMySignViewActivity(Completion completion) {
    freshDownload("mysign", std::move(completion));
}
void ActivityManager::updateTSVHomeViewActivity(Completion completion) {
    freshDownload("superrecharge", std::move(completion));
}

void ActivityManager::getActivities() {
    isNeedPostNotifi_ = false;
    for (const char* page : kDownloadedPages) downoadActivities(std::string(page));
}

void ActivityManager::updateWillEnterForeground() {
    updateWealth_ = true;
    updateTSVHome_ = true;
}

void ActivityManager::updateActivitiesOnAccountChanged() {
    activitiesDic_.erase("mywealth");
    activitiesDic_.erase("my");
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post("My_Caifu_View_Activity_changed_notification");
    center.post("My_View_Activity_changed_notification");
    getActivities();
}

bool ActivityManager::updateDataForViewWillAppear(const std::string& key) {
    auto& defaults = fnd::UserDefaults::standard();
    const std::string name = kThrottleKeyPrefix + key;
    const double last = defaults.doubleValue(name);
    const double now = fnd::Clock::now();
    if (now - last > kThrottleSeconds) {
        defaults.set(name, now);
        defaults.synchronize();
        return true;
    }
    return false;
}

}  // namespace kvn
