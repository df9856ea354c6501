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

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ProgressHUD;
}  // namespace ui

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

    // ---- tap routing (ActivityManagerRouting.cpp) ----
    // Pages on the carrier's API host that the router opens.
    static constexpr const char* kCommLoginPagePath = "/app/xq/html/commLogin.html";
    static constexpr const char* kServicePagePath = "/app/xq/html/xq_service.html";
    static constexpr const char* kXiaoHaoTitle = "Korvena通信小号";

    // Routes a tapped item: the login gate, the analytics events, then a native
    // screen, a single-sign-on page or a plain page by its actionType.
    void onActivityClicked(const std::shared_ptr<ActivityModel>& item);
    // Pushes the web page screen with `url` onto the main tab shell's navigation
    // controller; nothing for a missing or empty address.
    void enterWebView(const std::optional<std::string>& url);

    // ---- sub-number entry ----
    // Opens the sub-number area: the stored gateway token (or a new one), the
    // number check, then sub-number mode or the introduction page. One entry at a
    // time: a call while an entry waits for the gateway is ignored.
    void getXiaoHaoTokenAndFlag();
    // The token request; on success the token is stored and the number checked.
    void requestToken();
    // The number check with `token`; the wait HUD goes as soon as it is sent.
    void requestCheckShortNumWithToken(const std::string& token);
    // Sub-number mode for flag "1", else the introduction page.
    void enterToXiaoHaoViewController(const std::optional<std::string>& flag);
    void enterXiaohaoWebView();
    // The wait HUD while one shows.
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    // Whether an entry is waiting for the gateway.
    bool isEnteringXiaoHao() const { return entering_; }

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
    void hideHud();
    void endEntry();
    // The token request: on success the token is stored, kept for the check and `then`
    // runs; a failure ends the entry.
    void fetchToken(std::function<void(bool obtained)> then);
    // `mdn`: the login number the token was requested for.
    void onTokenReply(std::uint64_t entry, const std::optional<std::string>& mdn, const fnd::Bytes& reply,
                      const std::function<void(bool)>& then);
    void onCheckReply(std::uint64_t entry, const fnd::Bytes& reply);

    std::map<std::string, ActivityLayout> activitiesDic_;
    bool isNeedPostNotifi_ = false;
    bool updateWealth_ = false;
    bool updateTSVHome_ = false;

    std::shared_ptr<ui::ProgressHUD> hud_;
    bool entering_ = false;
    bool renewed_ = false;         // the entry has renewed its token once
    std::string token_;            // the token last obtained, for the number check
    std::uint64_t entryId_ = 0;    // replies of an older entry (or run) are dropped
};

}  // namespace kvn
