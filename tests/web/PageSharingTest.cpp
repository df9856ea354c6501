// Sharing a page: the share dictionary the page sets, the platforms each share
// offers, the message per platform, the menu, the kit's outcome, the page's
// "shareResult" with one report per share, and the HUD.

#include "web/WebFixture.h"

#include "platform/kits/LocalSharingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ProgressHUD.h"
#include "web/JsControlManager.h"

namespace kvntest {
namespace {

using kit::SharePlatform;
using kvn::JsControlManager;

// Stores the share kit's keys and a default "success" outcome for the local sharing client.
// TearDown closes every sheet and clears the shared share state, so no share carries over between
// tests.
class PageSharingTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        setSetting("WeChatAppId", "wx0123456789abcdef");
        setSetting("WeChatAppSecret", "0123456789abcdef0123456789abcdef");
        setSetting("QQAppId", "1105842317");
        setSetting("QQAppKey", "Xq8tD8eXs6Cg9VmR");
        setSetting("WeiboAppKey", "2736481950");
        setSetting("WeiboAppSecret", "8e68a6ad0a2e9a8f686a97f2490d6b69");
        setSetting("ShareOutcome", "success");
        screen = pushPage(page("business.html"));
    }
    void TearDown() override {
        ui::ActionSheet::removeAllVisibleSheets();
        JsControlManager::shareInstance().clearShareMessage();
        WebFixture::TearDown();
    }

    // The most recently shown visible sheet, or null when none is up.
    static std::shared_ptr<ui::ActionSheet> menu() {
        const auto sheets = ui::ActionSheet::visibleSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    // Titles of every button in the visible menu; a button without a title is listed as an empty
    // text.
    static std::vector<std::string> menuEntries() {
        std::vector<std::string> entries;
        if (auto sheet = menu())
            for (int i = 0; i < sheet->numberOfButtons(); ++i) entries.push_back(sheet->buttonTitleAtIndex(i).value_or(""));
        return entries;
    }
    // Taps the menu entry with that title.
    static void choose(const std::string& entry) {
        // The ASSERT and FAIL here end only this helper, but the failure is still recorded on the
        // calling test.
        auto sheet = menu();
        ASSERT_TRUE(sheet);
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == entry) {
                ASSERT_TRUE(sheet->simulateTapButton(i));
                settle();
                return;
            }
        }
        FAIL() << "no menu entry " << entry;
    }
    // The page-side calls named "shareResult", in the order the screen sent them.
    std::vector<fnd::Json> shareResults() const {
        std::vector<fnd::Json> calls;
        for (const auto& call : web(*screen).pageCalls())
            if (call.value("handlerName", "") == "shareResult") calls.push_back(call);
        return calls;
    }
    // Replies to a page call using its callbackId, as the page would when it answers
    // "shareResult".
    void answerPage(const fnd::Json& pageCall) {
        web(*screen).sendMessage(fnd::writeJson({{"responseId", pageCall["callbackId"]}, {"responseData", ""}}));
        settle();
    }
    // The label of the HUD on the window, or an empty text when there is no HUD.
    std::string hudText() const {
        auto hud = ui::ProgressHUD::HUDForView(window);
        return hud ? hud->labelText() : "";
    }

    std::shared_ptr<kvn::IndexViewController> screen;
};

// "setShareContent" maps url_title to shareTitle, desc to shareContent, url to shareUrl and img to
// shareImageUrl. A non-empty wxurl becomes the friendsShare entry of shareUrl_dic. All five
// platforms are listed, and the handler gives no reply.
TEST_F(PageSharingTest, PageShareContentBecomesTheDictionary) {
    const struct {
        const char* data;
        fnd::Json dictionary;
    } cases[] = {
        {R"({"url":"http://a/p","wxurl":"http://a/wx","img":"http://a/i.png","desc":"D","url_title":"T"})",
         {{"shareTitle", "T"}, {"shareContent", "D"}, {"shareUrl", "http://a/p"}, {"shareImageUrl", "http://a/i.png"},
          {"shareMent", {"friendsShare", "momentsShare", "QQShare", "QQZoneShare", "sinaShare"}},
          {"shareUrl_dic", {{"friendsShare", "http://a/wx"}}}}},
        // An empty WeChat address adds no per-platform addresses; a missing or non-text value is left out.
        {R"({"url":"http://a/p","wxurl":"","desc":5})",
         {{"shareUrl", "http://a/p"}, {"shareMent", {"friendsShare", "momentsShare", "QQShare", "QQZoneShare", "sinaShare"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(call(*screen, "setShareContent", fnd::Json(c.data)).empty());
        ASSERT_TRUE(screen->shareDictionary()) << c.data;
        EXPECT_EQ(*screen->shareDictionary(), c.dictionary) << c.data;
    }
    // An array or a broken text keeps the dictionary; the share button stays hidden.
    const auto kept = screen->shareDictionary();
    call(*screen, "setShareContent", fnd::Json("[1,2]"));
    call(*screen, "setShareContent", fnd::Json("{broken"));
    EXPECT_EQ(screen->shareDictionary(), kept);
    EXPECT_TRUE(screen->rightBtn()->isHidden());

    // "callUniShare" keeps the page's object (none for anything else) and shows the button.
    EXPECT_EQ(answer(*screen, "callUniShare", fnd::Json(R"({"shareUrl":"http://a/x"})")), fnd::Json(""));
    EXPECT_EQ(screen->shareDictionary(), fnd::Json({{"shareUrl", "http://a/x"}}));
    EXPECT_FALSE(screen->rightBtn()->isHidden());
    // Text that is not JSON clears the dictionary, but the handler still answers with an empty
    // text.
    EXPECT_EQ(answer(*screen, "callUniShare", fnd::Json("not json")), fnd::Json(""));
    EXPECT_FALSE(screen->shareDictionary());
}

TEST_F(PageSharingTest, MessagePerPlatform) {
    // The built dictionary has title "T", content "abc", address "X", WeChat address "W" and the
    // image. The cases show which address each platform takes.
    const fnd::Json withWeChat = JsControlManager::getOldDicForTitle("T", "abc", "X", "W", "http://a/i.png");
    fnd::Json emptyEntry = withWeChat;
    emptyEntry["shareUrl_dic"] = {{"friendsShare", ""}, {"QQShare", "Q"}};
    const fnd::Json wrongKinds = {{"shareUrl", 7}, {"shareUrl_dic", "x"}, {"shareTitle", {1}}};
    const struct {
        fnd::Json dictionary;
        SharePlatform platform;
        fnd::Json message;
    } cases[] = {
        {withWeChat, SharePlatform::WechatSession,
         {{"text", ""}, {"webPage", {{"title", "T"}, {"description", "abc"}, {"thumbnail", "http://a/i.png"}, {"address", "W"}}}}},
        {withWeChat, SharePlatform::WechatTimeline,
         {{"text", ""}, {"webPage", {{"title", "T"}, {"description", "abc"}, {"thumbnail", "http://a/i.png"}, {"address", "W"}}}}},
        {withWeChat, SharePlatform::Qzone,
         {{"text", ""}, {"webPage", {{"title", "T"}, {"description", "abc"}, {"thumbnail", "http://a/i.png"}, {"address", "X"}}}}},
        // Weibo: the text, then the address with nothing between, and the picture.
        {withWeChat, SharePlatform::Sina, {{"text", "abcX"}, {"image", {{"address", "http://a/i.png"}}}}},
        {emptyEntry, SharePlatform::WechatSession,
         {{"text", ""}, {"webPage", {{"title", "T"}, {"description", "abc"}, {"thumbnail", "http://a/i.png"}, {"address", "X"}}}}},
        {emptyEntry, SharePlatform::QQ,
         {{"text", ""}, {"webPage", {{"title", "T"}, {"description", "abc"}, {"thumbnail", "http://a/i.png"}, {"address", "Q"}}}}},
        {wrongKinds, SharePlatform::QQ,
         {{"text", ""}, {"webPage", {{"title", ""}, {"description", ""}, {"thumbnail", ""}, {"address", ""}}}}},
        {fnd::Json::array(), SharePlatform::Sina, {{"text", ""}, {"image", {{"address", ""}}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::LocalSharingClient::messageJson(JsControlManager::messageFor(c.dictionary, c.platform)), c.message)
            << c.dictionary.dump() << " " << kit::sharePlatformName(c.platform);
    }
    // A successful Qzone share reports "zoneshare" with flag 1. A platform with no share type,
    // here a failed favorite, reports only flag 0.
    EXPECT_EQ(JsControlManager::reportFor(SharePlatform::Qzone, true), fnd::Json({{"shareType", "zoneshare"}, {"shareFlag", 1}}));
    EXPECT_EQ(JsControlManager::reportFor(SharePlatform::WechatFavorite, false), fnd::Json({{"shareFlag", 0}}));
}

TEST_F(PageSharingTest, EachShareOffersExactlyItsListedPlatforms) {
    // The page lists only Weibo, so the menu holds that entry plus cancel. It is opened from the
    // nav bar's share button.
    call(*screen, "callUniShare", fnd::Json(R"({"shareMent":["sinaShare"]})"));
    screen->rightBarButtonItemClick(*screen->rightBtn());
    EXPECT_EQ(menuEntries(), (std::vector<std::string>{"新浪微博", "取消"}));
    // The secrets reach the kit but no record shows them.
    for (const auto& entry : recorder->entries()) EXPECT_EQ(entry.find("8e68a6ad0a2e9a8f686a97f2490d6b69"), std::string::npos);
    // A closed menu shares nothing and keeps the share.
    menu()->simulateTapButton(menu()->cancelButtonIndex());
    settle();
    EXPECT_EQ(recorder->count("Sharing", "share"), 0u);
    EXPECT_TRUE(JsControlManager::shareInstance().shareDic());

    // "setShareContent" lists all five platforms, and "makemoney" opens the same menu without the
    // button.
    call(*screen, "setShareContent", fnd::Json(R"({"url":"http://a/p"})"));
    call(*screen, "makemoney");
    EXPECT_EQ(menuEntries(), (std::vector<std::string>{"微信好友", "微信朋友圈", "QQ", "QQ空间", "新浪微博", "取消"}));
    menu()->simulateTapButton(menu()->cancelButtonIndex());

    // No share data: nothing to offer.
    call(*screen, "callUniShare", fnd::Json("broken"));
    call(*screen, "makemoney");
    EXPECT_EQ(menuEntries(), (std::vector<std::string>{"取消"}));
}

TEST_F(PageSharingTest, SuccessfulShareReportsOnceAndTheAnswerClearsIt) {
    // The WeChat friend share uses wxurl as its address and sends exactly one "shareResult" with
    // "weixinshare" and flag 1.
    call(*screen, "setShareContent", fnd::Json(R"({"url":"http://a/p","wxurl":"http://a/wx","url_title":"T"})"));
    call(*screen, "makemoney");
    choose("微信好友");
    const auto share = recorder->last("Sharing", "share");
    ASSERT_TRUE(share);
    EXPECT_EQ(share->args[0], "WechatSession");
    EXPECT_EQ(share->args[1]["webPage"]["address"], "http://a/wx");

    const auto reports = shareResults();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["data"], fnd::Json({{"shareType", "weixinshare"}, {"shareFlag", 1}}));
    EXPECT_EQ(hudText(), "分享成功");
    // The success HUD is at least 150 by 48. The bridge stays held until the page answers; the
    // answer then clears both the bridge and the dictionary.
    EXPECT_EQ(ui::ProgressHUD::HUDForView(window)->minSize(), (ui::Size{150, 48}));
    EXPECT_TRUE(JsControlManager::shareInstance().bridge());
    answerPage(reports[0]);
    EXPECT_FALSE(JsControlManager::shareInstance().bridge());
    EXPECT_FALSE(JsControlManager::shareInstance().shareDic());
    // Two clock seconds later the HUD is gone.
    VirtualClock::advance(2);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
}

TEST_F(PageSharingTest, CancelledOrFailedShareTellsThePageNothing) {
    // Both a cancelled and a failed outcome show the failure HUD, send no report and drop the
    // share.
    for (const char* outcome : {"cancel", "fail"}) {
        setSetting("ShareOutcome", outcome);
        call(*screen, "callUniShare", fnd::Json(R"({"shareMent":["QQShare"],"shareUrl":"http://a/p"})"));
        call(*screen, "makemoney");
        choose("QQ");
        EXPECT_TRUE(shareResults().empty()) << outcome;
        EXPECT_EQ(hudText(), "分享失败") << outcome;
        EXPECT_FALSE(JsControlManager::shareInstance().shareDic()) << outcome;
    }
    // One HUD at a time.
    int huds = 0;
    // Counts HUD views directly on the window after the two failed shares.
    for (const auto& view : window->subviews()) huds += std::dynamic_pointer_cast<ui::ProgressHUD>(view) != nullptr;
    EXPECT_EQ(huds, 1);
}

TEST_F(PageSharingTest, LateAnswerClearsOnlyItsOwnShare) {
    // The first Weibo share reports "weiboshare"; the page leaves that report unanswered.
    call(*screen, "callUniShare", fnd::Json(R"({"shareMent":["friendsShare","sinaShare"],"shareUrl":"http://a/p"})"));
    call(*screen, "makemoney");
    choose("新浪微博");
    ASSERT_EQ(shareResults().size(), 1u);
    const auto first = shareResults()[0];
    EXPECT_EQ(first["data"]["shareType"], "weiboshare");

    // The page has not answered; the user shares again.
    call(*screen, "makemoney");
    EXPECT_TRUE(JsControlManager::shareInstance().shareDic());
    // The late answer belongs to the earlier share, so the share reopened by "makemoney" keeps its
    // dictionary and bridge.
    answerPage(first);
    EXPECT_TRUE(JsControlManager::shareInstance().shareDic());
    EXPECT_TRUE(JsControlManager::shareInstance().bridge());

    // A share whose completion arrives after a newer share started reports nothing.
    choose("微信好友");
    ASSERT_EQ(shareResults().size(), 2u);
    // A QQ share is started, then a new menu is opened before settling; the report count stays at
    // two.
    JsControlManager::shareInstance().shareWebPageToPlatformType(SharePlatform::QQ);
    call(*screen, "makemoney");
    settle();
    EXPECT_EQ(shareResults().size(), 2u);
}

}  // namespace
}  // namespace kvntest
