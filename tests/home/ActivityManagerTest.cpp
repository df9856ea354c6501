// Download, cache, page table, notifications, flags, throttle and account change.

#include "HomeFixture.h"

#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace hometest {
namespace {

using kvn::ActivityManager;

class ActivityManagerTest : public ActivityFixture {};

// An absent title reads as "(none)", so a missing title fails the comparison visibly instead of
// matching an empty string.
std::string titleOf(const kvn::ActivityLayout& layout, std::size_t section, std::size_t item) {
    return layout.at(section).activityModels.value().at(item)->title.value_or("(none)");
}

// Screens 320 points wide get picture level "1", and screens 375 or 414 wide get "2". The body is
// exact JSON text with eleven string values in a fixed key order, and phone, imei, token and
// userid are empty while nothing is stored.
TEST_F(ActivityManagerTest, RequestBodyListsElevenTextsInOrderWithThePictureLevelOfTheScreen) {
    const struct {
        ui::Size screen;
        const char* level;
    } cases[] = {{{320, 480}, "1"}, {{320, 568}, "1"}, {{375, 667}, "2"}, {{414, 736}, "2"}};
    // The version comes from the bundle, so the expected text matches whatever the build reports.
    const std::string version = fnd::Bundle::shortVersion();
    for (const auto& c : cases) {
        ui::Screen::setMainSize(c.screen);
        EXPECT_EQ(ActivityManager::requestBody("home"),
                  R"({"pagesize":"100","index":"0","pagename":"home","actchannel":"4","appOs":"3","appVersion":")" +
                      version + R"(","phone":"","picLevel":")" + c.level +
                      R"(","imei":"","token":"","userid":""})")
            << c.screen.width << "x" << c.screen.height;
    }
    // Stored values go in escaped; a plain one is written as it is.
    kvn::EBF::InformationStringWrite(
        fnd::writeJson(fnd::Json{{"LOGIN_NBR", "170\"1\\2"}, {"TOKEN", "tk"}, {"JVR_USER_ID", "900001"}}));
    // picLevel is "2" because the last screen set in the loop is 414 by 736. The stored phone
    // number's quote and backslash appear escaped.
    EXPECT_NE(ActivityManager::requestBody("my").find(R"("phone":"170\"1\\2","picLevel":"2","imei":"","token":"tk","userid":"900001")"),
              std::string::npos);
}

// One fetch makes exactly one request. Decoding its body with bodyKey() must give back
// requestBody("home") exactly.
TEST_F(ActivityManagerTest, TheRequestGoesEncipheredToTheLayoutPath) {
    replyWith("home", okReply(fnd::Json::array({section(1, 2)})));
    fetch("home");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, ActivityManager::kQueryActivityListPath);
    EXPECT_EQ(kvn::CommonFunc::textFromBase64String(requests[0].body, kvn::CommonFunc::bodyKey()),
              ActivityManager::requestBody("home"));
}

// The flag and notification machine: which outcomes announce the page.
TEST_F(ActivityManagerTest, FreshDownloadsAnnounceEveryReplyBackgroundOnesOnlyRepliesWithBytes) {
    // Both bodies are encoded with bodyKey() like a real reply: one decodes to text that is not
    // JSON, the other to a reply whose CODE is "9999".
    const std::string notJson = kvn::CommonFunc::base64StringFromText("<html>", kvn::CommonFunc::bodyKey());
    const std::string failed = kvn::CommonFunc::base64StringFromText(R"({"CODE":"9999"})", kvn::CommonFunc::bodyKey());
    // fresh means the download goes through updateHomeViewActivity; otherwise it goes through
    // downoadActivities with the flag cleared first. Of the eight rows, only "background, no
    // bytes" and the two transport failures post nothing. Only the fresh transport failure, with
    // status 500, leaves the flag set.
    const struct {
        const char* name;
        bool fresh;
        std::string body;
        int status;
        bool posted;
        bool flagAfter;
    } cases[] = {
        {"fresh, no bytes", true, "", 200, true, false},
        {"background, no bytes", false, "", 200, false, false},
        {"fresh, CODE 9999", true, failed, 200, true, false},
        {"background, CODE 9999", false, failed, 200, true, false},
        {"background, not JSON", false, notJson, 200, true, false},
        {"background, not Base64", false, "%%%", 200, true, false},
        {"fresh, transport failure", true, "", 500, false, true},
        {"background, transport failure", false, "", 500, false, false},
    };
    for (const auto& c : cases) {
        // posted is cleared so that each row sees only its own notifications.
        posted.clear();
        replyRaw("home", c.body, c.status);
        std::vector<std::string> atCompletion;
        download([&](ActivityManager::Completion done) {
            // The copy of posted taken when the completion runs shows the notification was already
            // sent by then.
            auto recordThenDone = [&, done] {
                atCompletion = posted;
                done();
            };
            if (c.fresh) {
                manager().updateHomeViewActivity(recordThenDone);
            } else {
                manager().setIsNeedPostNotifi(false);
                manager().downoadActivities(std::string("home"), recordThenDone);
            }
        });
        const std::vector<std::string> expected =
            c.posted ? std::vector<std::string>{"Home_View_Activity_changed_notification"} : std::vector<std::string>{};
        EXPECT_EQ(posted, expected) << c.name;
        EXPECT_EQ(atCompletion, expected) << c.name << ": the completion runs after the notification";
        // The flag afterwards is true only in the fresh transport-failure row.
        EXPECT_EQ(manager().isNeedPostNotifi(), c.flagAfter) << c.name;
    }
}

// Reading the page while the request is in flight means an empty reply posts nothing. Without the
// read, the "fresh, no bytes" row above does post.
TEST_F(ActivityManagerTest, AReaderBetweenRequestAndEmptyReplySilencesTheFreshDownload) {
    replyRaw("home", "");
    download([&](ActivityManager::Completion done) {
        manager().updateHomeViewActivity(done);
        manager().getHomeViewActivity();
    });
    EXPECT_TRUE(posted.empty());

    // A reply with bytes sets the flag again, whatever a reader did.
    replyWith("home", okReply(fnd::Json::array()));
    // An empty actlist still counts as a reply with bytes, so this one posts despite the read.
    download([&](ActivityManager::Completion done) {
        manager().updateHomeViewActivity(done);
        manager().getHomeViewActivity();
    });
    EXPECT_EQ(posted, std::vector<std::string>{"Home_View_Activity_changed_notification"});
}

// Each row pairs a member-function pointer to an update method with the single notification its
// fresh download must post.
TEST_F(ActivityManagerTest, EachFreshDownloadAnnouncesItsOwnPage) {
    const struct {
        void (ActivityManager::*update)(ActivityManager::Completion);
        const char* notification;
    } pages[] = {
        {&ActivityManager::updateHomeViewActivity, "Home_View_Activity_changed_notification"},
        {&ActivityManager::updateCaiFuViewActivity, "Caifu_View_Activity_changed_notification"},
        {&ActivityManager::updateMyCaiFuViewActivity, "My_Caifu_View_Activity_changed_notification"},
        {&ActivityManager::updateMyViewActivity, "My_View_Activity_changed_notification"},
        {&ActivityManager::updateMySignViewActivity, "MySign_View_Activity_changed_notification"},
        {&ActivityManager::updateTSVHomeViewActivity, "TSVHome_View_Activity_changed_notification"},
    };
    for (const auto& page : pages) {
        posted.clear();
        // ->* style call through the member pointer, made on the fixture's manager.
        download([&](ActivityManager::Completion done) { (manager().*page.update)(done); });
        EXPECT_EQ(posted, std::vector<std::string>{page.notification});
    }
    // A page outside the table clears the flag and announces nothing.
    posted.clear();
    // "elsewhere" is not in the table above. The flag is set beforehand so that its clearing can
    // be seen.
    replyWith("elsewhere", okReply(fnd::Json::array({section(1, 1)})));
    manager().setIsNeedPostNotifi(true);
    fetch("elsewhere");
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(manager().isNeedPostNotifi());
}

TEST_F(ActivityManagerTest, ASuccessfulReplyReplacesThePageAndIsCachedPerUser) {
    // The third argument to section prefixes the item titles, numbered from 0, as the expected
    // "out1" and "in0" show.
    replyWith("home", okReply(fnd::Json::array({section(1, 2, "out")})));
    fetch("home");
    EXPECT_EQ(titleOf(manager().getHomeViewActivity(), 0, 1), "out1");
    EXPECT_NE(kvn::PreferencesMgr::getActivities("home").value_or("").find("out1"), std::string::npos);

    // After login, the same page is cached separately for the logged-in user.
    login();
    replyWith("home", okReply(fnd::Json::array({section(1, 1, "in")})));
    fetch("home");
    EXPECT_EQ(titleOf(manager().getHomeViewActivity(), 0, 0), "in0");
    EXPECT_NE(kvn::PreferencesMgr::getActivities("home").value_or("").find("in0"), std::string::npos);
    // The logged-out text is kept under its own key.
    kvn::EBF::InformationStringWrite("{}");
    // Replacing the stored information with an empty object brings getActivities back to the entry
    // that still holds "out1".
    EXPECT_NE(kvn::PreferencesMgr::getActivities("home").value_or("").find("out1"), std::string::npos);
}

// Every field of a layout, to compare two readings of one reply.
std::string layoutFields(const kvn::ActivityLayout& layout) {
    // Present values are quoted and absent ones print "-", so an empty string and a missing field
    // read differently.
    const auto text = [](const std::optional<std::string>& value) { return value ? "'" + *value + "'" : "-"; };
    std::string out;
    for (const auto& section : layout) {
        // Every section must have a layoutModel; it is dereferenced without a check.
        const auto& m = *section.layoutModel;
        out += "[" + text(m.viewType) + " " + std::to_string(m.sortIndex) + " " + std::to_string(m.type) + " " +
               std::to_string(m.layoutModel) + " " + text(m.title) + " " + text(m.titleColor) + " " +
               text(m.subTitle) + " " + text(m.picUrl) + " " + text(m.url) + " " + std::to_string(m.colNum) + " " +
               std::to_string(m.cellScale) + (section.activityModels ? "" : " no items");
        // A missing item list contributes no items here, and the " no items" marker above already
        // separates it from an empty list.
        for (const auto& item : section.activityModels.value_or(std::vector<std::shared_ptr<kvn::ActivityModel>>{}))
            out += " (" + text(item->actId) + std::to_string(item->type) + " " + std::to_string(item->layoutCode) +
                   " " + text(item->layoutPageName) + " " + text(item->introduction) + " " + text(item->title) +
                   " " + text(item->name) + " " + text(item->status) + " " + std::to_string(item->indexSort) +
                   (item->isNeedLogin ? " login " : " ") + text(item->actionType) + " " + text(item->url) + " " +
                   text(item->picUrl) + " " + std::to_string(item->productMount) + " " + text(item->showName) +
                   " " + text(item->umengKey) + " " + std::to_string(item->discountInfoPosition) + " " +
                   text(item->discountInfo) + " " + text(item->discountBgColor) + ")";
        out += "]\n";
    }
    return out;
}

// The reply is read once, straight into sections: whatever its shape, the page gets
// what reading its whole tree gives, and it is cached exactly when that reading
// accepts it.
TEST_F(ActivityManagerTest, AReplyReadsAsItsTreeReadsWhateverItsShape) {
    // The texts show several rules. The last of repeated keys wins, so CODE "1" then "0000" is
    // accepted and the reverse order is refused. A NUL and the bytes after it are part of the
    // 52-byte text. Non-object roots, trailing text, truncation and the empty string are refused.
    const std::string replies[] = {
        // the last value of a repeated key counts, also for the item list
        R"({"CODE":"0000","actlist":[{"modename":"a","modename":"b","actdata":[{"acttitle":"x"}],
            "actdata":[{"acttitle":"y","acttitle":"y2"},{"acttitle":"z"}]}]})",
        // every kind of value in every field
        R"({"CODE":"0000","actlist":[{"acttype":{"x":1},"modelayouttype":[3],"actindex":null,"columnNum":true,
            "aspectRatio":"0.75abc","modename":12.5,"modeacttxt":18446744073709551615,"modenamecolor":-7,
            "modeicourl":false,"actdata":[{"isLogin":0,"productMount":"9.9","discount_info_position":1e3,
            "actId":-5,"acttitle":"\u00e9\ud800x","dataname":[],"actstatus":{},"actiontype":null,"acturl":true,
            "actpurl":3.25,"showName":"s","umengKey":"u","discount_info":"d","discount_info_color":"#fff",
            "actintroduction":"i"}, 7, [1,{"acttitle":"in a list"}], null, {"isLogin":"0","extra":{"deep":[1,{"a":2}]}},
            {"isLogin":false},{"isLogin":1.5},{"actdata":[{"acttitle":"inner"}],"acttitle":"outer"}]}]})",
        // items before the section's type; sections that are not objects
        R"({"actlist":[{"actdata":[{}],"acttype":"4","modelayouttype":"5"},"x",[{"modename":"nested"}],null,{},
            {"actdata":{"acttitle":"no"}},{"actdata":[]},{"actdata":[{"a":1}],"actdata":"later"},
            {"actdata":[{"acttitle":"kept"}],"modelayouttype":"2"}],"CODE":"0000"})",
        // a repeated list; look-alike keys deeper down
        R"({"actlist":[{"modename":"first"}],"CODE":"0000","other":{"actlist":[{"modename":"no"}],"CODE":"1"},
            "actlist":[{"modename":"second"}],"more":[{"actlist":"x","CODE":"9"}]})",
        R"({"CODE":"0000","actlist":[{"modename":"dropped"}],"actlist":"not a list"})",
        R"({"CODE":"0000","actlist":[]})",
        R"({"CODE":"0000"})",
        R"({"CODE":"1","CODE":"0000","actlist":[{"modename":"second code counts"}]})",
        std::string("{\"CODE\":\"0000\",\"actlist\":[{\"modename\":\"nul\"}]}\0after", 52),
        // refused
        R"({"CODE":"0000","CODE":"1","actlist":[{"modename":"a"}]})",
        R"({"CODE":{"0000":1},"actlist":[{"modename":"a"}]})",
        R"({"CODE":0,"actlist":[{"modename":"a"}]})",
        R"([{"CODE":"0000","actlist":[{"modename":"a"}]}])",
        R"("0000")",
        R"({"CODE":"0000","actlist":[{"modename":"a"}]} trailing)",
        R"({"CODE":"0000","actlist":[{"modename":"a"})",
        "",
        // broken escapes and bytes are repaired as the tree reader repairs them
        "{\"CODE\":\"0000\",\"actlist\":[{\"modename\":\"\\u12\xff\\udc00\",\"actdata\":[{\"acttitle\":\"\\ud83d\\ude00\"}]}]}",
    };
    // For each text the expected layout is built from a full tree parse. It is accepted only if
    // getRespCodeisSuccess says so, and then readSections is applied to actlist if the key exists.
    for (const auto& text : replies) {
        // State is cleared so that a page left by the previous text cannot pass for this one's
        // result.
        ActivityManager::reset();
        // The cache is emptied so that the check below sees only what this text stored.
        kvn::PreferencesMgr::deleteActivities(std::string("home"));
        const auto tree = fnd::parseJson(text);
        const bool accepted = kvn::PostHttpRequest::getRespCodeisSuccess(tree);
        kvn::ActivityLayout expected;
        if (accepted) {
            const auto actlist = tree->find("actlist");
            if (actlist != tree->end()) expected = ActivityManager::readSections(*actlist, "home");
        }

        manager().parseJsonString(text, "home");
        const auto stored = manager().activitiesDic().find("home");
        // A page missing from activitiesDic is compared as an empty layout, so a dropped page and
        // an empty one count alike.
        EXPECT_EQ(layoutFields(stored == manager().activitiesDic().end() ? kvn::ActivityLayout{} : stored->second),
                  layoutFields(expected))
            << text;
        // An accepted reply is cached as its whole raw text; a refused one stores nothing.
        EXPECT_EQ(kvn::PreferencesMgr::getActivities("home"), accepted ? std::optional(text) : std::nullopt) << text;
    }
}

// The "superrecharge" page is read back through getTSVHomeViewActivity.
TEST_F(ActivityManagerTest, FailedOrUnreadableRepliesKeepTheOldSectionsAndCache) {
    replyWith("superrecharge", okReply(fnd::Json::array({section(12, 2, "kept")})));
    fetch("superrecharge");
    const auto cached = kvn::PreferencesMgr::getActivities("superrecharge");
    // Each of these fails: CODE "9999", a numeric CODE, no CODE, or an array root. Each must leave
    // both the "kept1" section and the cached text untouched.
    const fnd::Json bad[] = {
        {{"CODE", "9999"}, {"actlist", fnd::Json::array({section(3, 1)})}},
        {{"CODE", 0}, {"actlist", fnd::Json::array({section(3, 1)})}},
        {{"actlist", fnd::Json::array({section(3, 1)})}},
        fnd::Json::array({1, 2}),
    };
    for (const auto& reply : bad) {
        replyWith("superrecharge", reply);
        fetch("superrecharge");
        EXPECT_EQ(titleOf(manager().getTSVHomeViewActivity(), 0, 1), "kept1") << reply.dump();
        EXPECT_EQ(kvn::PreferencesMgr::getActivities("superrecharge"), cached) << reply.dump();
    }
}

TEST_F(ActivityManagerTest, AnEmptyOrMissingActlistDropsThePageHomeAndWealthShowTheirDefaults) {
    // An empty actlist, a missing one, and one that is a string all count as empty.
    const fnd::Json empties[] = {okReply(fnd::Json::array()), {{"CODE", "0000"}}, okReply("not a list")};
    for (const auto& reply : empties) {
        for (const char* page : {"home", "wealth", "my"}) {
            replyWith(page, okReply(fnd::Json::array({section(2, 3)})));
            fetch(page);
            replyWith(page, reply);
            fetch(page);
            // Each page is first filled with a real reply, so its absence afterwards shows the
            // empty reply removed it.
            EXPECT_FALSE(manager().activitiesDic().count(page)) << page << " " << reply.dump();
        }
        // With no page stored, home falls back to three default sections, wealth to one, and my to
        // none.
        EXPECT_EQ(manager().getHomeViewActivity().size(), 3u);
        EXPECT_EQ(manager().getCaiFuViewActivity().size(), 1u);
        EXPECT_TRUE(manager().getMyViewActivity().empty());
        // The empty reply is cached even though it dropped the page.
        EXPECT_EQ(kvn::PreferencesMgr::getActivities("my"), fnd::writeJson(reply)) << "the reply is cached";
    }
}

TEST_F(ActivityManagerTest, AMissDropsEveryPageWhichIsRebuiltFromItsCachedText) {
    replyWith("home", okReply(fnd::Json::array({section(1, 1, "h")})));
    fetch("home");
    ASSERT_EQ(manager().activitiesDic().size(), 1u);
    // Asking for a page that is not loaded empties the whole dictionary.
    EXPECT_TRUE(manager().getMySignViewActivity().empty());
    EXPECT_TRUE(manager().activitiesDic().empty()) << "the miss dropped home";
    // The home getter rebuilds its page from the cached text.
    EXPECT_EQ(titleOf(manager().getHomeViewActivity(), 0, 0), "h0") << "rebuilt from the cache";

    // A corrupted cached text reads as no layout (home: the defaults) and stays stored.
    kvn::PreferencesMgr::saveActivities(std::string("{\"CODE\":\"0000\",\"actlist\":[{"), std::string("wealth"));
    // A truncated cached text gives the single default wealth section. The text is left stored,
    // not deleted.
    const auto wealth = manager().getCaiFuViewActivity();
    ASSERT_EQ(wealth.size(), 1u);
    EXPECT_EQ(wealth[0].layoutModel->viewType, "wealth");
    EXPECT_EQ(kvn::PreferencesMgr::getActivities("wealth"), "{\"CODE\":\"0000\",\"actlist\":[{");
}

TEST_F(ActivityManagerTest, GetActivitiesDownloadsFivePagesInOrderAndClearsTheFlag) {
    for (const char* page : {"home", "wealth", "mywealth", "my", "superrecharge"})
        replyWith(page, okReply(fnd::Json::array({section(3, 1, page)})));
    // The flag is set first so that getActivities can be seen to clear it right away, before any
    // reply arrives.
    manager().setIsNeedPostNotifi(true);
    manager().getActivities();
    EXPECT_FALSE(manager().isNeedPostNotifi());
    // Waits on the fixture clock, with a limit of 30, until all five pages are stored.
    ASSERT_TRUE(clock_.runUntil([&] { return manager().activitiesDic().size() == 5; }, 30));
    std::vector<std::string> asked;
    for (const auto& request : server.requests()) {
        const auto body = fnd::parseJson(
            kvn::CommonFunc::textFromBase64String(request.body, kvn::CommonFunc::bodyKey()).value_or(""));
        // Each request body is decoded and parsed to recover the page it asked for.
        asked.push_back((*body)["pagename"].get<std::string>());
    }
    // The five requests are in flight together, so the server may take them in any order.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"home", "my", "mywealth", "superrecharge", "wealth"}));
}

// Three pages are loaded first, so the effect of the account change on each can be checked.
TEST_F(ActivityManagerTest, AccountChangeDropsTheAccountPagesAnnouncesThemAndDownloadsAgain) {
    for (const char* page : {"home", "my", "mywealth"}) {
        replyWith(page, okReply(fnd::Json::array({section(14, 1, page)})));
        fetch(page);
    }
    posted.clear();
    const auto before = server.requests().size();
    // "my" and "mywealth" are dropped at once, and their two notifications are posted in that
    // order.
    manager().updateActivitiesOnAccountChanged();
    EXPECT_FALSE(manager().activitiesDic().count("my"));
    EXPECT_FALSE(manager().activitiesDic().count("mywealth"));
    EXPECT_TRUE(manager().activitiesDic().count("home")) << "kept until its download completes";
    EXPECT_EQ(posted, (std::vector<std::string>{"My_Caifu_View_Activity_changed_notification",
                                                "My_View_Activity_changed_notification"}));
    // Five new requests follow: every page is downloaded again, home included.
    ASSERT_TRUE(clock_.runUntil([&] { return server.requests().size() == before + 5; }, 30));
}

TEST_F(ActivityManagerTest, ForegroundMarksWealthAndTopUpTabs) {
    // After entering the foreground, both the wealth tab and the top-up tab report that they need
    // an update.
    manager().updateWillEnterForeground();
    EXPECT_TRUE(manager().updateWealth());
    EXPECT_TRUE(manager().updateTSVHome());
}

// The first call answers yes and stores the current time under "lastUpdateTime" plus the key. A
// call that answers no does not move the stored time: at 30 s it answers no, and at 30.5 s after
// the first call it answers yes.
TEST_F(ActivityManagerTest, ThrottleAnswersYesOnlyAfterMoreThanThirtySeconds) {
    const std::string key = "TSVHomeViewController";
    EXPECT_TRUE(manager().updateDataForViewWillAppear(key));
    EXPECT_EQ(fnd::UserDefaults::standard().doubleValue("lastUpdateTime" + key), clock_.now());
    clock_.advance(30);
    EXPECT_FALSE(manager().updateDataForViewWillAppear(key)) << "exactly 30 s";
    clock_.advance(0.5);
    EXPECT_TRUE(manager().updateDataForViewWillAppear(key));
    EXPECT_TRUE(manager().updateDataForViewWillAppear("another")) << "keys are apart";

    // A clock set back answers no until the stored time plus 30 s has passed.
    fnd::UserDefaults::standard().set("lastUpdateTime" + key, clock_.now() + 100);
    clock_.advance(120);
    EXPECT_FALSE(manager().updateDataForViewWillAppear(key));
    clock_.advance(11);
    EXPECT_TRUE(manager().updateDataForViewWillAppear(key));
}

}  // namespace
}  // namespace hometest
