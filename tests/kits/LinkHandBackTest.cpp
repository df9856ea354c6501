// Links by which other apps return: the sharing kit claims its platforms' schemes, the
// WeChat kit its app id's, and a WeChat pay return answers the delegate.
#include "KitFixture.h"

#include "platform/kits/KitUrl.h"
#include "platform/kits/LocalSharingClient.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/LocalWeChatClient.h"

#include <gtest/gtest.h>

using kit::SharePlatform;

namespace {

// The app id used both as a sharing platform and for the pay-return tests.
constexpr const char* kWeChatId = "wx0123456789abcdef";

class SharingHandBackTest : public kvntest::KitTest {
protected:
    kit::LocalSharingClient sharing{recorder};
};

TEST_F(SharingHandBackTest, ClaimsTheSchemesOfConfiguredPlatforms) {
    sharing.setAppKey("0123456789abcdef01234567");
    EXPECT_TRUE(sharing.setPlatform(SharePlatform::WechatSession, kWeChatId, "secret-1", ""));
    EXPECT_TRUE(sharing.setPlatform(SharePlatform::QQ, "1105012345", "qqkey", ""));
    EXPECT_TRUE(sharing.setPlatform(SharePlatform::Sina, "3921700954", "secret-2", ""));
    // A platform with an empty app id is refused and claims no scheme.
    EXPECT_FALSE(sharing.setPlatform(SharePlatform::Qzone, "", "x", ""));

    // Scheme matching ignores case; a link is not claimed if it has another app id, another app's
    // scheme, the id only in its path, no scheme, or an empty scheme.
    const struct { const char* url; bool claimed; } cases[] = {
        {"wx0123456789abcdef://platformId=wechat", true},
        {"WX0123456789ABCDEF://oauth?code=1", true},
        {"tencent1105012345://qzapp/mqzone/0?generalpastboard=1", true},
        {"QQ41DD2679://response_from_qq?source=qq", true},   // 1105012345 as eight hex digits
        {"wb3921700954://response?id=1", true},
        {"wb1111111111://response", false},
        {"korvena://tongxinApp", false},
        {"https://example.com/wx0123456789abcdef", false},
        {"wx0123456789abcdef", false},   // no scheme
        {"", false},
        {"://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sharing.handleOpenURL(c.url), c.claimed) << c.url;

    // Removing a platform stops claiming its scheme and drops its stored config, while the other
    // platforms keep theirs.
    sharing.removePlatform(SharePlatform::Sina);
    EXPECT_FALSE(sharing.handleOpenURL("wb3921700954://response?id=1"));
    EXPECT_FALSE(sharing.platformConfig(SharePlatform::Sina));
    EXPECT_EQ(sharing.platformConfig(SharePlatform::WechatSession)->appSecret, "secret-1");
}

TEST_F(SharingHandBackTest, RecordShowsNoPlatformSecret) {
    // The secret given to setPlatform is left out of the single recorded entry.
    sharing.setPlatform(SharePlatform::Sina, "3921700954", "topsecretvalue", "");
    const auto entries = recorder->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].find("topsecretvalue"), std::string::npos) << entries[0];
}

class WeChatHandBackTest : public kvntest::KitTest {
protected:
    struct Delegate : kit::WeChatDelegate {
        std::vector<kit::WeChatResponse> responses;
        void onResp(const kit::WeChatResponse& response) override { responses.push_back(response); }
    };
    kit::LocalWeChatClient wechat{recorder, false};
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(WeChatHandBackTest, NothingIsClaimedBeforeRegistration) {
    // Before registerApp nothing is claimed, and registering with an empty app id fails and claims
    // nothing either.
    EXPECT_FALSE(wechat.handleOpenURL(std::string(kWeChatId) + "://pay/?ret=0", delegate));
    EXPECT_FALSE(wechat.registerApp("", "APP_XQTX"));
    deliver();
    EXPECT_TRUE(delegate->responses.empty());
}

TEST_F(WeChatHandBackTest, PayReturnsAnswerTheDelegate) {
    ASSERT_TRUE(wechat.registerApp(kWeChatId, "APP_XQTX"));
    EXPECT_EQ(wechat.appDescription(), "APP_XQTX");

    // A pay link gives a Pay response with ret as its code, or -1 when ret is missing or not a
    // number; another link with the registered id is claimed without an answer, and other schemes
    // are not claimed.
    const struct { std::string url; bool claimed; std::optional<int> payCode; } cases[] = {
        {std::string(kWeChatId) + "://pay/?returnKey=abc&ret=0", true, 0},
        {std::string(kWeChatId) + "://pay/?returnKey=abc&ret=-2", true, -2},
        {std::string(kWeChatId) + "://pay/?returnKey=abc", true, -1},
        {std::string(kWeChatId) + "://pay/?ret=x1", true, -1},
        {std::string(kWeChatId) + "://platformId=wechat", true, std::nullopt},
        {"wxffffffffffffffff://pay/?ret=0", false, std::nullopt},
        {"safepay://result", false, std::nullopt},
        {"not a link", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Responses are cleared each round and arrive only after deliver().
        delegate->responses.clear();
        EXPECT_EQ(wechat.handleOpenURL(c.url, delegate), c.claimed) << c.url;
        deliver();
        if (!c.payCode) {
            EXPECT_TRUE(delegate->responses.empty()) << c.url;
            continue;
        }
        ASSERT_EQ(delegate->responses.size(), 1u) << c.url;
        EXPECT_EQ(delegate->responses[0].type, kit::WeChatResponse::Type::Pay);
        EXPECT_EQ(delegate->responses[0].errCode, *c.payCode) << c.url;
    }

    // Registering again replaces the app id.
    wechat.registerApp("wx1111111111111111", "APP_XQTX");
    // After another id is registered, links with the old id are no longer claimed.
    EXPECT_FALSE(wechat.handleOpenURL(std::string(kWeChatId) + "://pay/?ret=0", delegate));
    EXPECT_TRUE(wechat.handleOpenURL("wx1111111111111111://pay/?ret=0", delegate));
}

TEST_F(WeChatHandBackTest, DelegateGoneBeforeTheAnswerIsSkipped) {
    wechat.registerApp(kWeChatId, "APP_XQTX");
    EXPECT_TRUE(wechat.handleOpenURL(std::string(kWeChatId) + "://pay/?ret=0", delegate));
    // The delegate is released before the queued response runs, so the response is dropped.
    delegate.reset();
    deliver();   // no crash, nobody to answer
}

TEST_F(WeChatHandBackTest, InstalledIsATestSwitchOverTheSetting) {
    // Each isWXAppInstalled call is recorded, hence a count of two; setWXAppInstalled changes the
    // answer in between.
    EXPECT_FALSE(wechat.isWXAppInstalled());
    wechat.setWXAppInstalled(true);
    EXPECT_TRUE(wechat.isWXAppInstalled());
    EXPECT_EQ(recorder->count("WeChat", "isWXAppInstalled"), 2u);

    auto& settings = fnd::Settings::shared();
    // The setting is saved first and put back at the end, so other tests in the process see it
    // unchanged.
    const auto saved = settings.value("WeChatInstalled");
    for (const bool installed : {true, false}) {
        settings.set("WeChatInstalled", installed);
        // A client built with only the recorder answers from the WeChatInstalled setting.
        EXPECT_EQ(kit::LocalWeChatClient(recorder).isWXAppInstalled(), installed);
    }
    settings.set("WeChatInstalled", saved.value_or(fnd::Json(nullptr)));
}

TEST(KitUrl, Parts) {
    // Scheme and host come back lowercased. A scheme must start with a letter, so 1abc gives none.
    // tel:10086 has a scheme but no host, since there is no //. User, port, path, query and
    // fragment are all cut from the host.
    const struct { const char* url; const char* scheme; const char* host; } cases[] = {
        {"WX01://Pay/?ret=0", "wx01", "pay"},
        {"korvena://tongxinApp", "korvena", "tongxinapp"},
        {"https://user@Example.com:8080/a?b#c", "https", "example.com"},
        {"tel:10086", "tel", ""},
        {"1abc://x", "", ""},
        {"no scheme", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::KitUrl::scheme(c.url), c.scheme) << c.url;
        EXPECT_EQ(kit::KitUrl::host(c.url), c.host) << c.url;
    }
    // queryValue stops at the fragment, gives an empty string for a key with no =, and gives
    // nothing when the key or the whole query is missing.
    EXPECT_EQ(kit::KitUrl::queryValue("x://pay/?a=1&ret=-2#f", "ret"), "-2");
    EXPECT_EQ(kit::KitUrl::queryValue("x://pay/?ret", "ret"), "");
    EXPECT_FALSE(kit::KitUrl::queryValue("x://pay/?a=1", "ret"));
    EXPECT_FALSE(kit::KitUrl::queryValue("x://pay/", "ret"));
}

}  // namespace
