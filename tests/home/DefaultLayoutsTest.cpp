// The offline default layouts of the home and wealth tabs.

#include <gtest/gtest.h>

#include "core/BussCodeManager.h"
#include "core/EBF.h"
#include "home/ActivityManager.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

namespace {

using kvn::ActivityManager;

class DefaultLayoutsTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        saved_ = fnd::Settings::shared().value("ServerBase");
        fnd::Settings::shared().set("ServerBase", "http://carrier.test");
    }
    void TearDown() override { fnd::Settings::shared().set("ServerBase", saved_.value_or(fnd::Json(nullptr))); }

private:
    // Empty when the setting was absent before the test.
    std::optional<fnd::Json> saved_;
};

TEST_F(DefaultLayoutsTest, HomeDefaultIsBannerStripAndNewsFlash) {
    const auto layout = ActivityManager::getHomeDefaultActivity();
    ASSERT_EQ(layout.size(), 3u);
    const struct {
        std::int32_t sortIndex, type, layoutType;
        std::size_t items;
    } headers[] = {{1, 20, 1, 1}, {2, 21, 2, 4}, {1, 20, 3, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& model = *layout[i].layoutModel;
        EXPECT_EQ(model.viewType, "home");
        EXPECT_EQ(model.sortIndex, headers[i].sortIndex);
        EXPECT_EQ(model.type, headers[i].type);
        EXPECT_EQ(model.layoutModel, headers[i].layoutType);
        ASSERT_EQ(layout[i].activityModels->size(), headers[i].items);
        // No default item has a page name or a picture url. Taps on them therefore record no
        // analytics, and each item carries a local picture name instead, checked below.
        for (const auto& item : *layout[i].activityModels) {
            EXPECT_FALSE(item->layoutPageName) << "no page name: no analytics events";
            EXPECT_FALSE(item->picUrl);
            EXPECT_EQ(item->indexSort, 0);
        }
    }

    const auto& banner = *layout[0].activityModels->front();
    EXPECT_EQ(banner.type, 20);
    EXPECT_EQ(banner.localPicImgName(), "default_nointernet_communication_banner_01.png");
    EXPECT_EQ(banner.actionType, "normalUrl");
    // The banner has no url; a normalUrl item without one opens nothing when tapped.
    EXPECT_FALSE(banner.url);

    // Only the first strip entry carries layout code 2. With the service address and index 0, it
    // is the tile the routing test sends to the common login page when MOBILE_170 is missing. The
    // WIFI entry is the only one without a login gate.
    const struct {
        const char* title;
        const char* picture;
        bool login;
        const char* action;
        std::string url;
        std::int32_t layoutCode;
    } strip[] = {
        {"Korvena移动", "mainfunc_btn_mobile_n.png", true, "normalUrl", "http://carrier.test/app/xq/html/xq_service.html", 2},
        {"Dalmeri跨境", "mainfunc_btn_stride_n.png", true, "normalUrl", kvn::BussCodeManager::getWuvoCode(), 0},
        {"Korvena小号", "mainfunc_btn_subnumber_n.png", true, "native", "subphone", 0},
        {"KorvenaWIFI", "mainfunc_btn_wifi_n.png", false, "native", "wifi", 0},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& item = *(*layout[1].activityModels)[i];
        EXPECT_EQ(item.type, 21);
        EXPECT_EQ(item.title, strip[i].title);
        EXPECT_EQ(item.localPicImgName(), strip[i].picture);
        EXPECT_EQ(item.isNeedLogin, strip[i].login);
        EXPECT_EQ(item.actionType, strip[i].action);
        EXPECT_EQ(item.url, strip[i].url);
        EXPECT_EQ(item.layoutCode, strip[i].layoutCode) << item.title.value_or("");
    }

    const auto& news = *layout[2].activityModels;
    EXPECT_EQ(layout[2].layoutModel->url, "http://carrier.test/app/xq/html/xq_activity.html");
    // The news section holds the same pointer three times, so the three entries are one shared
    // item, not copies.
    EXPECT_EQ(news[0], news[1]);
    EXPECT_EQ(news[1], news[2]) << "one item three times";
    EXPECT_EQ(news[0]->type, 26);
    EXPECT_EQ(news[0]->title, "Tesvan引爆 超低价充值");
    EXPECT_EQ(news[0]->localPicImgName(), "communication_pic_activity.png");
    EXPECT_EQ(news[0]->url, "http://carrier.test/app/xq/html/recharge.html");
    EXPECT_FALSE(news[0]->isNeedLogin);
}

// getCaiFuDefaultActivity reads the login at each call, so the tile addresses change once a login
// record is written.
TEST_F(DefaultLayoutsTest, WealthTilesAreBuiltFromTheLoginOfTheCall) {
    auto urls = [] {
        std::vector<std::string> out;
        const auto layout = ActivityManager::getCaiFuDefaultActivity();
        EXPECT_EQ(layout.size(), 1u);
        EXPECT_EQ(layout[0].layoutModel->layoutModel, 7);
        EXPECT_EQ(layout[0].layoutModel->type, 26);
        EXPECT_EQ(layout[0].layoutModel->viewType, "wealth");
        for (const auto& item : *layout[0].activityModels) {
            EXPECT_TRUE(item->isNeedLogin);
            EXPECT_EQ(item->type, 26);
            out.push_back(item->url.value_or(""));
        }
        return out;
    };
    // No login has been written yet in this temporary home, so the urls equal what
    // BussCodeManager's three builders return at this moment.
    const auto before = urls();
    EXPECT_EQ(before, (std::vector<std::string>{kvn::BussCodeManager::getMyOstreloCode(),
                                                kvn::BussCodeManager::getRimozaShangCheng(),
                                                kvn::BussCodeManager::getPavLune()}));
    // After a login record with this number is written, the first tile's url contains the number.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","PWD":"p","TOKEN":"t"})");
    const auto after = urls();
    EXPECT_NE(before, after);
    EXPECT_NE(after[0].find("17012345678"), std::string::npos);
    // Built anew: the sections are fresh objects each time.
    EXPECT_NE(ActivityManager::getCaiFuDefaultActivity()[0].layoutModel,
              ActivityManager::getCaiFuDefaultActivity()[0].layoutModel);
}

}  // namespace
