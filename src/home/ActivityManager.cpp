/*
 * Keeps the activity layouts of the app's pages. It downloads each page's layout from the server,
 * decodes the reply, reads it into sections of activity items, and caches them per page in memory
 * and, as decoded text, in preferences. handleReply decodes a download's reply and hands it to
 * parseJsonString. There a ReplyReader reads the text in one pass into the same sections that
 * readSections builds from a parsed tree. Reads go through getActivity, which falls back to the
 * saved text on a memory miss. The isNeedPostNotifi_ flag, one member shared by every page,
 * decides whether a reply posts the page's change notification.
 */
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

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace kvn {

namespace {

// Pairs a page name with the notification posted when that page's layout changes; notificationName
// searches these by exact page name.
struct PageEntry {
    const char* page;
    const char* notification;
};

// Six pages can post a notification, but getActivities fetches only the five in kDownloadedPages.
// In this file "mysign" is fetched through updateMySignViewActivity.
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

// A view's data counts as stale only when more than this many seconds have passed since the time
// stored under its key; see updateDataForViewWillAppear.
constexpr double kThrottleSeconds = 30;
// Prefixed to the caller's key to name the stored time in user defaults, so key "home" gives
// "lastUpdateTimehome".
constexpr const char* kThrottleKeyPrefix = "lastUpdateTime";

// The value under `key`, none when it is missing or null.
const fnd::Json* member(const fnd::Json& object, const char* key) {
    // Non-objects give none, so callers can pass any value. A JSON null is treated like a missing
    // key, which lets the fillers' defaults apply to both.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || ActivityManager::isNull(&*it)) return nullptr;
    return &*it;
}

// The readers below take a field's value, none when the key is missing or null.

// A text field: a text as sent, a number in its "%@" form; any other kind counts
// as absent (the phone would stop on it).
std::optional<std::string> textOf(const fnd::Json* value, std::optional<std::string> absent) {
    if (!value) return absent;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number()) return fnd::describe(*value);
    return absent;
}

// The same from a value read once: a text is moved out of it.
std::optional<std::string> textOf(fnd::Json* value, std::optional<std::string> absent) {
    // Used by the streaming path, where each kept value is read once, so the string can be moved
    // out instead of copied. Other kinds fall through to the const reader.
    if (value && value->is_string()) return std::move(value->get_ref<std::string&>());
    return textOf(static_cast<const fnd::Json*>(value), std::move(absent));
}

// An integer field read the phone's way: a text's leading number (saturating), a
// whole number cut to 32 bits, a real truncated (saturating), a boolean 1 or 0.
std::int32_t int32Of(const fnd::Json* value, std::int32_t absent) {
    if (!value) return absent;
    if (value->is_string()) return fnd::intValue(value->get_ref<const std::string&>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // NaN has no integer value and reads as 0.
        if (std::isnan(d)) return 0;
        // Clamped before the cast because converting an out-of-range double to int32 is undefined.
        // For example, 3e9 gives 2147483647 and -3e9 gives -2147483648.
        if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
            return std::numeric_limits<std::int32_t>::min();
        // In range, the cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int32_t>(d);
    }
    // Integers and booleans go through PushPayload::integerOf and are then cut to 32 bits. Objects
    // and arrays fall through to `absent`.
    if (value->is_number() || value->is_boolean())
        return static_cast<std::int32_t>(PushPayload::integerOf(*value));
    return absent;
}

std::int64_t int64Of(const fnd::Json* value, std::int64_t absent) {
    if (!value) return absent;
    // Texts, numbers and booleans all go through PushPayload::integerOf and stay 64-bit; objects
    // and arrays give `absent`.
    if (value->is_string() || value->is_number() || value->is_boolean()) return PushPayload::integerOf(*value);
    return absent;
}

// A real field read as a single-precision float, then widened.
double floatOf(const fnd::Json* value, double absent) {
    if (!value) return absent;
    if (value->is_string()) return static_cast<double>(fnd::floatValue(value->get_ref<const std::string&>()));
    // Rounding through float mirrors a single-precision reading, so 0.1 becomes
    // 0.10000000149011612 once widened back.
    if (value->is_number()) return static_cast<double>(static_cast<float>(value->get<double>()));
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return absent;
}

// A section's header and an item's fields; `field(key)` gives the value under key,
// none when it is missing or null. Each key is read once.
template <class Field>
void fillLayoutModel(LayoutModel& model, Field&& field) {
    // `field` is either member() over a parsed object or a KeptFields, so both reading paths share
    // these defaults and conversions.
    model.sortIndex = int32Of(field("actindex"), -1);
    model.type = int32Of(field("acttype"), 0);
    model.layoutModel = int32Of(field("modelayouttype"), -1);
    model.title = textOf(field("modename"), "");
    model.titleColor = textOf(field("modenamecolor"), "");
    model.subTitle = textOf(field("modeacttxt"), "");
    model.picUrl = textOf(field("modeicourl"), "");
    model.url = textOf(field("modeacturl"), "");
    model.colNum = int32Of(field("columnNum"), 2);
    model.cellScale = floatOf(field("aspectRatio"), 1.0);
}

template <class Field>
void fillActivityModel(ActivityModel& model, Field&& field) {
    // actId alone defaults to none rather than "", so a missing id stays distinguishable from an
    // empty one.
    model.actId = textOf(field("actId"), std::nullopt);
    model.introduction = textOf(field("actintroduction"), "");
    model.title = textOf(field("acttitle"), "");
    model.name = textOf(field("dataname"), "");
    model.status = textOf(field("actstatus"), "");
    const fnd::Json* isLogin = field("isLogin");
    // True only for a scalar isLogin whose integer value is 0. "0", 0 and false give true; "1",
    // true, a missing key or an object give false.
    model.isNeedLogin = isLogin && (isLogin->is_string() || isLogin->is_number() || isLogin->is_boolean()) &&
                        int32Of(isLogin, 1) == 0;
    model.actionType = textOf(field("actiontype"), "");
    model.url = textOf(field("acturl"), "");
    model.picUrl = textOf(field("actpurl"), "");
    model.productMount = floatOf(field("productMount"), 0.0);
    model.showName = textOf(field("showName"), "");
    model.umengKey = textOf(field("umengKey"), "");
    model.discountInfoPosition = int64Of(field("discount_info_position"), -1);
    model.discountInfo = textOf(field("discount_info"), "");
    model.discountBgColor = textOf(field("discount_info_color"), "");
}

// The keys the fillers above read.
constexpr std::array<const char*, 10> kSectionKeys = {"actindex",   "acttype",    "modelayouttype", "modename",
                                                      "modenamecolor", "modeacttxt", "modeicourl",   "modeacturl",
                                                      "columnNum",  "aspectRatio"};
// Every key a filler reads must be listed here, and section keys in kSectionKeys. KeptFields keeps
// only listed keys, so an unlisted key would always read as missing in the streaming path while
// readSections still reads it.
constexpr std::array<const char*, 15> kItemKeys = {
    "actId",   "actintroduction", "acttitle", "dataname", "actstatus", "isLogin", "actiontype", "acturl",
    "actpurl", "productMount",    "showName", "umengKey", "discount_info_position", "discount_info",
    "discount_info_color"};

// The fields of one object that a filler reads, as a reading of the text leaves them:
// the last value of a key counts, as in the tree, and a nested object or array is kept
// as an empty object, which no reader takes.
template <std::size_t N>
class KeptFields {
public:
    // `keys` is held by reference, so it must outlive this object; the constexpr arrays above live
    // for the whole run.
    explicit KeptFields(const std::array<const char*, N>& keys) : keys_(keys) {}
    void clear() {
        for (auto& value : values_) value = nullptr;
        // current_ equal to N means no key is selected, so take() discards values until select()
        // finds a listed key.
        current_ = N;
    }
    // The key whose value comes next; false for a key no filler reads.
    bool select(const std::string& key) {
        // A linear search of N names per key; an unlisted key leaves current_ at N.
        for (current_ = 0; current_ < N; ++current_)
            if (key == keys_[current_]) return true;
        return false;
    }
    void take(fnd::Json&& value) {
        if (current_ < N) values_[current_] = std::move(value);
    }
    // Stands in for a nested object or array. The readers return `absent` for an object, just as
    // they do for the container itself in the tree path.
    void takeContainer() { take(fnd::Json::object()); }
    // The value under `key` (a text in it may be moved out: each is read once).
    fnd::Json* operator()(const char* key) {
        for (std::size_t i = 0; i < N; ++i)
            if (std::strcmp(keys_[i], key) == 0) return values_[i].is_null() ? nullptr : &values_[i];
        return nullptr;
    }

private:
    const std::array<const char*, N>& keys_;
    std::array<fnd::Json, N> values_;
    std::size_t current_ = N;
};

// Reads a reply of the layout request straight into sections, as readSections reads
// the reply's tree, without building the tree: only the keys the sections use are
// kept, everything else is passed over as it is read. The reading stops at once when
// the reply is not an object.
class ReplyReader final : public nlohmann::json_sax<fnd::Json> {
public:
    // `page` is held by reference and must outlive the reader; it is stamped onto each section and
    // item.
    explicit ReplyReader(const std::string& page) : page_(page) {}

    // The reply is an object whose "CODE" is the text "0000".
    bool succeeded() const { return code_; }
    // The sections of its "actlist"; empty when that is missing, empty or not a list.
    ActivityLayout takeSections() { return std::move(sections_); }

    // Every scalar arrives as a Json and goes to value(), which files it by the current level.
    bool null() override { return value(fnd::Json()); }
    bool boolean(bool v) override { return value(fnd::Json(v)); }
    bool number_integer(number_integer_t v) override { return value(fnd::Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(fnd::Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(fnd::Json(v)); }
    bool string(string_t& v) override { return value(fnd::Json(std::move(v))); }
    bool binary(binary_t&) override { return value(fnd::Json()); }  // JSON text has none
    // Containers go to open(), which pushes the level their contents are read at; the matching end
    // call pops it in close().
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Returning false ends the reading at the first syntax error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool key(string_t& name) override {
        // Keys matter at three levels only: the reply, a section and an item. Keys inside skipped
        // containers and lists are ignored.
        switch (levels_.back()) {
        case Level::Reply:
            replyKey_ = name == "CODE" ? ReplyKey::Code : name == "actlist" ? ReplyKey::Actlist : ReplyKey::Other;
            // A later value of the key replaces the earlier one.
            if (replyKey_ == ReplyKey::Code) code_ = false;
            // A repeated "actlist" discards the sections read from the earlier one, so the last
            // list wins.
            if (replyKey_ == ReplyKey::Actlist) sections_.clear();
            break;
        case Level::Section:
            inActdata_ = name == "actdata";
            // Items are collected while inActdata_ is set. A repeated "actdata" starts the items
            // over, and any other key ends the actdata value.
            if (inActdata_) items_.reset();
            else section_.select(name);
            break;
        case Level::Item: item_.select(name); break;
        default: break;
        }
        return true;
    }

private:
    // Reply is the top object and Actlist its "actlist" array. Section is an object in that array,
    // Items a section's "actdata" array and Item an object in it. Skipped is any container whose
    // contents no reader uses.
    enum class Level { Reply, Actlist, Section, Items, Item, Skipped };
    enum class ReplyKey { Code, Actlist, Other };

    bool value(fnd::Json&& v) {
        // Returning false stops parsing at this point.
        if (levels_.empty()) return false;  // not an object
        switch (levels_.back()) {
        case Level::Reply:
            // A CODE of any other text or kind leaves code_ false, for example the number 0 or the
            // text "0001".
            if (replyKey_ == ReplyKey::Code) code_ = v.is_string() && v.get_ref<const std::string&>() == "0000";
            break;
        // A scalar element of actlist becomes a section with default fields and no items, as
        // readSections does for a non-object element.
        case Level::Actlist: addSectionWithoutKeys(); break;
        case Level::Section:
            // A scalar under "actdata" is dropped, because a section whose actdata is not a list
            // has no items.
            if (!inActdata_) section_.take(std::move(v));
            break;
        // A scalar in the actdata list becomes an item with default fields and still takes its
        // place in indexSort.
        case Level::Items: addItem(nullptr); break;
        case Level::Item: item_.take(std::move(v)); break;
        case Level::Skipped: break;
        }
        return true;
    }

    bool open(bool object) {
        Level next = Level::Skipped;
        if (levels_.empty()) {
            // Only an object may open the reading; an array at the top fails it.
            if (!object) return false;  // not an object
            next = Level::Reply;
        } else {
            switch (levels_.back()) {
            case Level::Reply:
                // Only an array under "actlist" is descended into. An object there, or a container
                // under any other key, is skipped, and sections_ stays empty.
                if (!object && replyKey_ == ReplyKey::Actlist) next = Level::Actlist;
                break;
            case Level::Actlist:
                if (object) {
                    // State from the previous section is cleared so that fields and items never
                    // carry over.
                    section_.clear();
                    items_.reset();
                    inActdata_ = false;
                    next = Level::Section;
                } else {
                    // A nested array as a section counts as a section without keys, and its
                    // contents are skipped.
                    addSectionWithoutKeys();
                }
                break;
            case Level::Section:
                // A container under a kept section key is recorded as an empty object. Under
                // actdata only an array is read, as the item list; an object there is skipped.
                if (!inActdata_) section_.takeContainer();
                else if (!object) {
                    items_.emplace();
                    next = Level::Items;
                }
                break;
            case Level::Items:
                if (object) {
                    item_.clear();
                    next = Level::Item;
                } else {
                    // A nested array as an item counts as an item with default fields, and its
                    // contents are skipped.
                    addItem(nullptr);
                }
                break;
            case Level::Item: item_.takeContainer(); break;
            case Level::Skipped: break;
            }
        }
        // Every opened container pushes exactly one level, so close() always pops the level its
        // start pushed.
        levels_.push_back(next);
        return true;
    }

    bool close() {
        const Level level = levels_.back();
        levels_.pop_back();
        // Sections and items are built only when their object closes, because a key such as
        // "acttype" may come after "actdata" in the text.
        if (level == Level::Section) addSection(section_);
        if (level == Level::Item) addItem(&item_);
        return true;
    }

    void addSectionWithoutKeys() {
        items_.reset();
        // An empty KeptFields reads every key as missing, so fillLayoutModel applies its defaults.
        KeptFields<kSectionKeys.size()> none(kSectionKeys);
        addSection(none);
    }

    void addSection(KeptFields<kSectionKeys.size()>& fields) {
        LayoutSection out;
        out.layoutModel = std::make_shared<LayoutModel>();
        fillLayoutModel(*out.layoutModel, fields);
        out.layoutModel->viewType = page_;
        // Type and layout code are stamped onto the items only now, once all the section's keys
        // have been seen. An empty actdata list leaves activityModels unset, as in readSections.
        if (items_ && !items_->empty()) {
            for (const auto& model : *items_) {
                model->type = out.layoutModel->type;
                model->layoutCode = out.layoutModel->layoutModel;
            }
            out.activityModels = std::move(items_);
        }
        items_.reset();
        sections_.push_back(std::move(out));
    }

    // An item from its fields; null for an element that is not an object.
    void addItem(KeptFields<kItemKeys.size()>* fields) {
        auto model = std::make_shared<ActivityModel>();
        if (fields) fillActivityModel(*model, *fields);
        // items_ is engaged whenever this runs, since it is only reached inside an actdata list.
        // indexSort counts elements of every kind, so the third element gets 2.
        model->indexSort = static_cast<std::int32_t>(items_->size());
        model->layoutPageName = page_;
        items_->push_back(std::move(model));
    }

    const std::string& page_;
    std::vector<Level> levels_;
    ReplyKey replyKey_ = ReplyKey::Other;
    bool code_ = false;
    ActivityLayout sections_;
    KeptFields<kSectionKeys.size()> section_{kSectionKeys};
    bool inActdata_ = false;
    std::optional<std::vector<std::shared_ptr<ActivityModel>>> items_;
    KeptFields<kItemKeys.size()> item_{kItemKeys};
};

// Read from settings on every call, so a changed "ServerBase" applies to the next request.
std::string serverBase() { return fnd::Settings::shared().string("ServerBase"); }

void runOnMain(ActivityManager::Completion completion) {
    // Posted rather than called, so the completion runs later on the main run loop.
    if (completion) fnd::RunLoop::main().post(std::move(completion));
}

}  // namespace

ActivityManager& ActivityManager::shareInstance() {
    // Created with new and never deleted here, so the instance outlives static destruction at
    // exit.
    static ActivityManager* instance = new ActivityManager();
    return *instance;
}

// Returns the shared instance to a fresh state. entryId_ is advanced rather than zeroed, so it
// differs from its value before the reset.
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
    // Tree path: each key is looked up in the parsed section through member().
    fillLayoutModel(*model, [&section](const char* key) { return member(section, key); });
    return model;
}

std::shared_ptr<ActivityModel> ActivityManager::parseToActivityModel(const fnd::Json* item) {
    auto model = std::make_shared<ActivityModel>();
    // A missing, null or non-object item gives a model with all defaults, including an actId of
    // none.
    if (item && item->is_object()) fillActivityModel(*model, [item](const char* key) { return member(*item, key); });
    return model;
}

ActivityLayout ActivityManager::readSections(const fnd::Json& actlist, const std::string& page) {
    ActivityLayout layout;
    if (!actlist.is_array()) return layout;
    // A shared empty object lets a non-object element read through the same code path.
    static const fnd::Json kNoSection = fnd::Json::object();
    layout.reserve(actlist.size());
    for (const auto& element : actlist) {
        // A section that is not an object reads as one without keys: no row.
        const fnd::Json& section = element.is_object() ? element : kNoSection;
        // acttype is read again here to stamp the section and each of its items; it equals what
        // the filler stored.
        const std::int32_t type = int32Of(member(section, "acttype"), 0);
        LayoutSection out;
        out.layoutModel = parseToLayoutModel(section);
        out.layoutModel->type = type;
        out.layoutModel->viewType = page;
        const fnd::Json* items = member(section, "actdata");
        // An actdata that is missing, not a list or empty leaves activityModels unset.
        if (items && items->is_array() && !items->empty()) {
            std::vector<std::shared_ptr<ActivityModel>> models;
            models.reserve(items->size());
            std::int32_t index = 0;
            for (const auto& item : *items) {
                auto model = parseToActivityModel(&item);
                model->type = type;
                // Counts every element, so a non-object item still takes a position.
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
    // Screens of 320 by 480 or 320 by 568 ask for picture level 1; every other size asks for level
    // 2.
    const bool lowLevel = screen.width == 320 && (screen.height == 480 || screen.height == 568);
    fnd::Json body = fnd::Json::object();
    // All values go out as texts, numbers included.
    body["pagesize"] = "100";
    body["index"] = "0";
    body["pagename"] = page;
    body["actchannel"] = "4";
    body["appOs"] = "3";
    body["appVersion"] = fnd::Bundle::shortVersion();
    // Each getter reads the login record file again, and a missing field sends an empty text.
    body["phone"] = UserLoginDataManager::getLoginNum().value_or("");
    body["picLevel"] = lowLevel ? "1" : "2";
    // The delegate's device token; nothing ever sets it.
    body["imei"] = "";
    body["token"] = UserLoginDataManager::getToken().value_or("");
    body["userid"] = UserLoginDataManager::getJvr_user_id().value_or("");
    // Returned as plain JSON text; downoadActivities hands it to the request together with
    // CommonFunc::bodyKey().
    return fnd::writeJson(body);
}

std::optional<std::string> ActivityManager::notificationName(const std::string& page) {
    for (const auto& entry : kPages)
        if (page == entry.page) return std::string(entry.notification);
    return std::nullopt;
}

void ActivityManager::downoadActivities(const std::optional<std::string>& page, Completion completion) {
    // A missing or empty page sends no request, but the completion is still delivered, posted to
    // the main run loop.
    if (!page || page->empty()) {
        runOnMain(std::move(completion));
        return;
    }
    // The reply is handled by the shared instance, since `this` is not captured. The completion is
    // copied into both callbacks and called directly, not through runOnMain.
    PostHttpRequest::POSTRequestUrlStr(
        serverBase() + kQueryActivityListPath, requestBody(*page), CommonFunc::bodyKey(),
        [page = *page, completion](const fnd::Bytes& reply) {
            shareInstance().handleReply(reply, page);
            if (completion) completion();
        },
        [page = *page, completion](const net::HttpError& error) {
            // A failed request changes no cache and posts no notification; only the log line and
            // the completion follow.
            fnd::AppLog::log("activities " + page + ": request failed (" + std::to_string(error.code) + ")");
            if (completion) completion();
        });
}

void ActivityManager::handleReply(const fnd::Bytes& reply, const std::string& page) {
    if (!reply.empty()) {
        // Any non-empty reply will post the page's notification, whether or not it decodes and
        // parses.
        isNeedPostNotifi_ = true;
        const std::string text(reply.begin(), reply.end());
        const auto deciphered =
            fnd::isValidUtf8(text) ? CommonFunc::textFromBase64String(text, CommonFunc::bodyKey()) : std::nullopt;
        parseJsonString(deciphered, page);
    }
    // An empty reply posts only when freshDownload has set the flag. The flag is one member shared
    // by all pages, and it is cleared before posting so the next reply starts unset.
    if (!isNeedPostNotifi_) return;
    isNeedPostNotifi_ = false;
    // Pages without an entry in kPages post nothing.
    if (const auto name = notificationName(page)) fnd::NotificationCenter::defaultCenter().post(*name);
}

void ActivityManager::parseJsonString(const std::optional<std::string>& text, const std::string& page) {
    if (!text) return;
    // One reading of the text, straight into the sections.
    ReplyReader reader(page);
    // A text that is malformed, is not an object or lacks CODE "0000" changes neither the memory
    // cache nor the saved text.
    if (!fnd::readJson(*text, reader) || !reader.succeeded()) return;
    activitiesDic_.erase(page);
    // On success the old layout is dropped and the decoded text saved, even when its actlist
    // yields no sections. An empty actlist, for example, leaves the page with no cached layout,
    // and reads return an empty list.
    PreferencesMgr::saveActivities(*text, page);
    // A list with elements gives a section for each.
    auto layout = reader.takeSections();
    if (!layout.empty()) activitiesDic_[page] = std::move(layout);
}

ActivityLayout ActivityManager::getActivity(const std::string& page) {
    // A hit returns a copy of the section list. The models inside are shared pointers, so the copy
    // points at the same models.
    if (const auto it = activitiesDic_.find(page); it != activitiesDic_.end()) return it->second;
    // A miss drops every page; each is rebuilt from its own cached text when next read.
    activitiesDic_.clear();
    // Rebuilding goes through parseJsonString, which saves the same text back.
    const auto cached = PreferencesMgr::getActivities(page);
    if (cached && !cached->empty()) {
        parseJsonString(cached, page);
        if (const auto it = activitiesDic_.find(page); it != activitiesDic_.end()) return it->second;
    }
    // Nothing in memory and no usable saved text gives an empty list.
    return {};
}

ActivityLayout ActivityManager::readPage(const std::string& page) {
    // A read clears the pending-notification flag, so an empty reply arriving afterwards posts
    // nothing.
    isNeedPostNotifi_ = false;
    return getActivity(page);
}

ActivityLayout ActivityManager::getHomeViewActivity() {
    auto layout = readPage("home");
    // An empty home layout falls back to getHomeDefaultActivity, and wealth does the same below.
    // The other pages return what was read, even when it is empty.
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
    // Set so that even an empty reply posts the page's notification.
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
    // Cleared first, so empty replies to these downloads post nothing, while non-empty ones still
    // post.
    isNeedPostNotifi_ = false;
    // Five requests are started one after another without completions; "mysign" is not among them.
    for (const char* page : kDownloadedPages) downoadActivities(std::string(page));
}

void ActivityManager::updateWillEnterForeground() {
    // Only marks the two pages; nothing is downloaded here.
    updateWealth_ = true;
    updateTSVHome_ = true;
}

void ActivityManager::updateActivitiesOnAccountChanged() {
    // The per-account pages are dropped and their notifications posted, then every downloaded page
    // is fetched again. A read made before a reply arrives misses the cache and rebuilds the page
    // from its saved text.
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
    // Example: with 1000 stored, a call at 1020 returns false and stores nothing, while a call at
    // 1031 returns true and stores 1031. A call exactly 30 later still returns false.
    if (now - last > kThrottleSeconds) {
        defaults.set(name, now);
        defaults.synchronize();
        return true;
    }
    return false;
}

}  // namespace kvn
