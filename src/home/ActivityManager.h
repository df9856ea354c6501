#pragma once
// The activity layouts of the app's six pages: download from the carrier's API
// server, the cache per page and user (PreferencesMgr), the parsed sections in
// memory, the page notifications, the offline defaults of the home and wealth
// tabs, the tabs' reload flags, the refresh throttle and the reaction to a new
// login.
//
//   page            notification                                     in getActivities
//   "home"          "Home_View_Activity_changed_notification"        yes
//   "wealth"        "Caifu_View_Activity_changed_notification"       yes
//   "mywealth"      "My_Caifu_View_Activity_changed_notification"    yes
//   "my"            "My_View_Activity_changed_notification"          yes
//   "mysign"        "MySign_View_Activity_changed_notification"      no
//   "superrecharge" "TSVHome_View_Activity_changed_notification"     yes
//
// isNeedPostNotifi is one flag shared by every page: the fresh downloads
// (update…ViewActivity) set it, the readers (get…ViewActivity) and getActivities
// clear it, any reply with bytes sets it and each posting clears it. So a fresh
// download announces its page after any reply, while a background download
// announces only replies with bytes.
//
// The singleton lives for the whole run; everything runs on the main thread.

#include "home/LayoutModel.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kvn {

class ActivityManager {
public:
    // Runs once on the main loop after a fresh download's outcome, whatever it was,
    // after any notification (screens end their pull-to-refresh in it).
    using Completion = std::function<void()>;

    static constexpr const char* kQueryActivityListPath = "/app/activity/queryActivityList";

    static ActivityManager& shareInstance();
    // An empty page table and cleared flags (between tests).
    static void reset();

    // ---- reading replies into models ----
    // Nil or the JSON null value.
    static bool isNull(const fnd::Json* value);
    // A header from a section object (viewType and type are the caller's).
    static std::shared_ptr<LayoutModel> parseToLayoutModel(const fnd::Json& section);
    // An item from an item object; a missing or non-object item gives a model with
    // its initial values (discountInfoPosition 0).
    static std::shared_ptr<ActivityModel> parseToActivityModel(const fnd::Json* item);
    // The sections of a reply's "actlist" for page `page`.
    static ActivityLayout readSections(const fnd::Json& actlist, const std::string& page);

    // ---- download and cache ----
    // The body of page `page`'s request as text, keys in the server's order.
    static std::string requestBody(const std::string& page);
    // The notification of a page; none for a page outside the table.
    static std::optional<std::string> notificationName(const std::string& page);
    // Downloads one page; nothing for a missing or empty page name (the completion
    // still runs).
    void downoadActivities(const std::optional<std::string>& page, Completion completion = {});
    // Stores a deciphered reply of page `page` when its "CODE" is "0000".
    void parseJsonString(const std::optional<std::string>& text, const std::string& page);
    // The page's sections; never fails (an empty layout).
    ActivityLayout getActivity(const std::string& page);

    // ---- readers (clear isNeedPostNotifi; home and wealth fall back to their defaults) ----
    ActivityLayout getHomeViewActivity();
    ActivityLayout getCaiFuViewActivity();
    ActivityLayout getMyCaiFuViewActivity();
    ActivityLayout getMyViewActivity();
    ActivityLayout getMySignViewActivity();
    ActivityLayout getTSVHomeViewActivity();

    // ---- fresh downloads (set isNeedPostNotifi) ----
    void updateHomeViewActivity(Completion completion = {});
    void updateCaiFuViewActivity(Completion completion = {});
    void updateMyCaiFuViewActivity(Completion completion = {});
    void updateMyViewActivity(Completion completion = {});
    void updateMySignViewActivity(Completion completion = {});
    void updateTSVHomeViewActivity(Completion completion = {});

    // Downloads "home", "wealth", "mywealth", "my" and "superrecharge".
    void getActivities();
    // Marks the wealth and top-up-programme tabs for reload.
    void updateWillEnterForeground();
    // A new login has been stored: drops the account pages and downloads again.
    void updateActivitiesOnAccountChanged();
    // The refresh throttle: true (and the time stored) when more than 30 seconds
    // have passed since the last true answer for `key`.
    bool updateDataForViewWillAppear(const std::string& key);

    // ---- offline defaults, built anew on every call ----
    static ActivityLayout getHomeDefaultActivity();
    static LayoutSection getBannerDefaultActivity();
    static LayoutSection getKuaiJieDefaultActivity();
    static LayoutSection getHuoDongKuaiBaoDefaultActivity();
    static ActivityLayout getCaiFuDefaultActivity();

    // ---- state ----
    const std::map<std::string, ActivityLayout>& activitiesDic() const { return activitiesDic_; }
    bool isNeedPostNotifi() const { return isNeedPostNotifi_; }
    void setIsNeedPostNotifi(bool on) { isNeedPostNotifi_ = on; }
    bool updateWealth() const { return updateWealth_; }
    void setUpdateWealth(bool on) { updateWealth_ = on; }
    bool updateTSVHome() const { return updateTSVHome_; }
    void setUpdateTSVHome(bool on) { updateTSVHome_ = on; }

private:
    ActivityManager() = default;
    ActivityLayout readPage(const std::string& page);
    void freshDownload(const std::string& page, Completion completion);
    void handleReply(const fnd::Bytes& reply, const std::string& page);

    std::map<std::string, ActivityLayout> activitiesDic_;
    bool isNeedPostNotifi_ = false;
    bool updateWealth_ = false;
    bool updateTSVHome_ = false;
};

}  // namespace kvn
