// The My tab: display names and cuts, level and VIP badge, tiles, the fading bar, the
// real-name merge, the taps, and the VPN row (first look, status table, start
// decision, save failure) on the scriptable local VPN manager.

#include "my/MyFixture.h"

#include "core/UserLoginDataManager.h"
#include "home/LayoutModel.h"
#include "home/TrangleCustomView.h"
#include "my/KVNNewMyViewController.h"
#include "my/MyBottomCollectionViewCell.h"
#include "my/MyMidCollectionViewCell.h"
#include "my/MyPersonalCenterViewController.h"
#include "my/MySetViewController.h"
#include "platform/foundation/Keychain.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"

namespace {

using kvn::KVNNewMyViewController;
using ui::IndexPath;

// Each case runs a login record through displayName and then cutName. A non-empty string nickName
// wins, even over a real name. Otherwise, only when isrealname is the string "0", cnName and then
// CERNAME are tried, and only as non-empty strings. Every other case falls back to "未实名认证": an
// isrealname of "1" or the number 0, a missing isrealname, or a record that is an array. cutName
// counts characters rather than bytes. Five are kept whole, so "12345" stays, while "123456" keeps
// four and appends "...".
TEST(MyPageRules, DisplayNamesAndCuts) {
    const struct {
        fnd::Json record;
        std::string shown;
    } cases[] = {
        {{{"nickName", "小明"}, {"isrealname", "1"}, {"cnName", "张三"}}, "小明"},
        {{{"nickName", "12345"}}, "12345"},
        {{{"nickName", "123456"}}, "1234..."},
        {{{"nickName", "😀😀😀😀😀😀"}}, "😀😀😀😀..."},
        {{{"nickName", ""}, {"isrealname", "0"}, {"cnName", "李四"}}, "李四"},
        {{{"isrealname", "0"}, {"cnName", ""}, {"CERNAME", "欧阳娜娜娜娜娜"}}, "欧阳娜娜..."},
        {{{"isrealname", "0"}, {"cnName", 5}, {"CERNAME", ""}}, "未实名认证"},
        {{{"isrealname", "1"}, {"cnName", "王五"}}, "未实名认证"},
        {{{"isrealname", 0}, {"cnName", "王五"}}, "未实名认证"},
        {{{"nickName", 12}, {"cnName", "王五"}}, "未实名认证"},
        {fnd::Json::array(), "未实名认证"},
    };
    // The record is dumped with any failure, so the failing case can be told apart from the ten
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(KVNNewMyViewController::cutName(KVNNewMyViewController::displayName(c.record)), c.shown)
            << c.record.dump();
    // Passing no record at all (nullopt) gives the same fallback as the array record above.
    EXPECT_EQ(KVNNewMyViewController::displayName(std::nullopt), "未实名认证");
}

// levelImageName reads leading digits, so "3abc" gives 03 and "06" gives 06. Levels 0, 3 and 6 get
// their own two-digit image, while 7, 12, -1, empty text and "x" all give level 00.
TEST(MyPageRules, LevelMarksTilesAndBar) {
    const std::pair<std::string, std::string> levels[] = {
        {"6", "member_ic_level_06.png"}, {"0", "member_ic_level_00.png"}, {"3abc", "member_ic_level_03.png"},
        {"06", "member_ic_level_06.png"}, {"7", "member_ic_level_00.png"}, {"12", "member_ic_level_00.png"},
        {"", "member_ic_level_00.png"},  {"-1", "member_ic_level_00.png"}, {"x", "member_ic_level_00.png"}};
    for (const auto& [level, image] : levels) EXPECT_EQ(KVNNewMyViewController::levelImageName(level), image) << level;
    // tileCellCount rounds the tile count up to an even number so the two-column grid ends on a
    // full row: 1 gives 2, 3 gives 4, 7 gives 8, 4 stays 4 and 0 stays 0.
    for (const auto& [tiles, cells] : std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {3, 4}, {4, 4}, {7, 8}})
        EXPECT_EQ(KVNNewMyViewController::tileCellCount(std::size_t(tiles)), cells) << tiles;
    // navBarAlpha is the offset divided by 50 with no clamping, so 25 gives 0.5 and -30 gives
    // -0.6.
    EXPECT_FLOAT_EQ(KVNNewMyViewController::navBarAlpha(25), 0.5f);
    EXPECT_FLOAT_EQ(KVNNewMyViewController::navBarAlpha(-30), -0.6f);
    // hidesBaseBar is true only strictly below -20, so -20 keeps the bar and -20.5 hides it.
    EXPECT_FALSE(KVNNewMyViewController::hidesBaseBar(-20));
    EXPECT_TRUE(KVNNewMyViewController::hidesBaseBar(-20.5f));
}

class MyPageTest : public mytest::MyFixture {
protected:
    // Tab 4 is the My tab. EXPECT rather than ASSERT lets the helper return null on a failed cast,
    // and each caller's own ASSERT then stops the test.
    std::shared_ptr<KVNNewMyViewController> page() {
        shell->changeSelectedIndexto(4);
        settle();
        auto screen = std::dynamic_pointer_cast<KVNNewMyViewController>(shell->currentVC());
        EXPECT_TRUE(screen);
        return screen;
    }
    // The page reopened: away to the home tab and back.
    void reappear(const std::shared_ptr<KVNNewMyViewController>& screen) {
        // Leaving for tab 0 and coming back runs the page's disappearance and appearance work
        // again. The identity check proves it runs on the same controller instance, not on a fresh
        // one.
        shell->changeSelectedIndexto(0);
        settle();
        shell->changeSelectedIndexto(4);
        settle();
        EXPECT_EQ(shell->currentVC(), screen);
    }
    template <class Cell>
    std::shared_ptr<Cell> cell(const std::shared_ptr<KVNNewMyViewController>& screen, int item, int section) {
        // Lays the collection out first so the returned cell reflects any reload or record change.
        // A cell of another type casts to null.
        screen->collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(
            screen->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(item, section)));
    }
    void loadMyLayout() {
        bool done = false;
        // Fetches the layout through ActivityManager and waits up to 30 virtual seconds for its
        // completion. The ASSERT returns only from this helper, so the caller carries on after a
        // timeout.
        kvn::ActivityManager::shareInstance().updateMyViewActivity([&] { done = true; });
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return done; }, 30));
    }
    std::shared_ptr<ui::Switch> vpnSwitch(const std::shared_ptr<KVNNewMyViewController>& screen) {
        auto row = cell<kvn::MyBottomCollectionViewCell>(screen, 1, 2);
        // The VPN switch is the subview tagged 10 in the content view of item 1 of section 2. The
        // result is null when that row is absent, as it is for numbers off the allow list.
        return row ? std::dynamic_pointer_cast<ui::Switch>(row->contentView()->viewWithTag(10)) : nullptr;
    }
};

TEST_F(MyPageTest, LoggedOutShowsTheLoginButtonAndTapsLeadToTheLoginPage) {
    auto screen = page();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLab()->text(), "会员");
    auto top = cell<kvn::MyTopCollectionViewCell>(screen, 0, 0);
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->btnLogin()->isHidden());
    EXPECT_TRUE(top->lblName()->isHidden());
    // Logged out, section 2 holds only the invite row.
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(2), 1) << "no VPN row logged out";

    // The login button and the invite row must both lead to the login page. The pop in between
    // makes sure the second push is the one that pushedScreen reports.
    top->btnLogin()->simulateTap();
    ASSERT_TRUE(pushedScreen());
    EXPECT_EQ(pushedScreen()->url, server->url() + "/app/xq/html/login.html");
    rootNav()->popViewController(false);
    ASSERT_TRUE(screen->collectionView()->simulateTapOnItem(IndexPath::forItem(0, 2)));
    settle();
    ASSERT_TRUE(pushedScreen());
    EXPECT_EQ(pushedScreen()->url, server->url() + "/app/xq/html/login.html") << "invite row logged out";
}

TEST_F(MyPageTest, SignedInHeaderShowsNameLevelAndBadge) {
    // Emptying nickName makes the header fall through to cnName, since isrealname is "0".
    // memberStatus is the string "101" here.
    signInAs(mytest::kDemoNumber, [](fnd::Json& r) {
        r["nickName"] = "";
        r["isrealname"] = "0";
        r["cnName"] = "沙盒用户";
        r["vipmemberLevel"] = "3";
        r["memberStatus"] = "101";
        r["vipmemberType"] = "";
        r["headImageUrl"] = "";
    });
    auto screen = page();
    auto top = cell<kvn::MyTopCollectionViewCell>(screen, 0, 0);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->btnLogin()->isHidden());
    EXPECT_EQ(top->lblName()->text(), "沙盒用户");
    EXPECT_EQ(top->lblPhone()->text(), mytest::kDemoNumber);
    const ui::Rect name = top->lblName()->frame();
    EXPECT_EQ(name.x(), 104);
    EXPECT_GT(name.width(), 0);
    EXPECT_LE(name.width(), 160);
    // The badges follow the name label's right edge: the level image starts 18 points after it and
    // the type background 52 points after it. For example, a name 64 wide puts them at x 186 and x
    // 220.
    EXPECT_EQ(top->vipmemberLevelImg()->frame(), ui::Rect::make(104 + name.width() + 18, 88, 16, 16));
    EXPECT_EQ(top->vipmemberTypeBgImg()->frame(), ui::Rect::make(104 + name.width() + 52, 88, 40, 16));
    EXPECT_FALSE(top->vipmemberTypeLbl()->isHidden());
    EXPECT_EQ(top->vipmemberTypeLbl()->text(), "VIP") << "an empty type shows VIP";
    EXPECT_EQ(top->imgFace()->borderWidth(), 0) << "an empty head address keeps the plain avatar";

    // A JSON number 101 is not the svip status.
    signInAs(mytest::kDemoNumber, [](fnd::Json& r) { r["memberStatus"] = 101; });
    // The reappearance makes the page read the rewritten record, where memberStatus is now a JSON
    // number.
    reappear(screen);
    top = cell<kvn::MyTopCollectionViewCell>(screen, 0, 0);
    EXPECT_TRUE(top->vipmemberTypeLbl()->isHidden());
}

TEST_F(MyPageTest, TilesComeFromTheCachedLayoutWithInertFillersAndRibbons) {
    signInAs(mytest::kDemoNumber);
    loadMyLayout();
    auto screen = page();
    // The cached layout for page "my" holds seven tiles. tileCellCount makes that eight cells, so
    // item 7 is the filler checked below.
    ASSERT_EQ(screen->dataArray().size(), 7u);
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 8);
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(2), 2) << "the demo number sees the VPN row";

    // Tiles sit in two columns below the header.
    const double w = ui::Screen::main().bounds().width();
    auto first = screen->collectionView()->layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 1));
    ASSERT_TRUE(first);
    // Each tile is half the screen width less 0.5, leaving a half-point gap between the columns.
    // Tiles are 72 high and start at y 160, under the header.
    EXPECT_EQ(first->frame, ui::Rect::make(0, 160, w * 0.5 - 0.5, 72)) << "a new section starts without spacing";
    auto row = screen->collectionView()->layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 2));
    ASSERT_TRUE(row);
    // Four rows of 72 plus three 1-point gaps between them make 291. With the 16-point section
    // gap, the rows start at 160 + 291 + 16 = 467.
    EXPECT_EQ(row->frame.y(), 160 + 4 * 72 + 3 + 16) << "the rows follow a 16-point gap";

    auto member = cell<kvn::MyMidCollectionViewCell>(screen, 2, 1);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->lblName()->text(), "我的会员");
    ASSERT_TRUE(member->colorBgView());
    EXPECT_FALSE(member->colorBgView()->isHidden());
    EXPECT_FALSE(member->colorBgView()->isLeft()) << "position 1 is the right corner";
    // The expected width is rounded through float before comparing, so the right-corner ribbon's
    // x, width minus 30, matches the cell's exactly.
    const double h = double(float(w * 0.5 - 0.5));
    EXPECT_EQ(member->colorBgView()->frame(), ui::Rect::make(h - 30, 0, 30, 25));
    EXPECT_EQ(member->colorLbl()->text(), "VIP");
    // The right ribbon's label turns by a positive angle, while the left ribbon's label below
    // turns by a negative one.
    EXPECT_DOUBLE_EQ(member->colorLbl()->transformAngle(), 0.8653981633974482);

    // The wallet's ribbon sits in the top-left corner, turned anticlockwise, in its own colour.
    auto wallet = cell<kvn::MyMidCollectionViewCell>(screen, 1, 1);
    ASSERT_TRUE(wallet && wallet->colorBgView());
    EXPECT_TRUE(wallet->colorBgView()->isLeft());
    EXPECT_EQ(wallet->colorBgView()->frame(), ui::Rect::make(0, 0, 30, 25));
    EXPECT_EQ(wallet->colorBgView()->colorString(), "#f64141");
    // The label is 60 wide at x -20, so it spills past both sides of the 30-wide ribbon and stays
    // centred on x 10.
    EXPECT_EQ(wallet->colorLbl()->frame(), ui::Rect::make(-20, 5, 60, 10));
    EXPECT_EQ(wallet->colorLbl()->text(), "返现");
    EXPECT_DOUBLE_EQ(wallet->colorLbl()->transformAngle(), -0.7053981633974483);

    // A tile without a ribbon hides its ribbon label but keeps the selection highlight. The filler
    // turns the highlight off, hides its name and icon, and ignores taps.
    auto plain = cell<kvn::MyMidCollectionViewCell>(screen, 0, 1);
    EXPECT_TRUE(plain->colorLbl()->isHidden());
    EXPECT_TRUE(plain->selectedColorOn());

    auto filler = cell<kvn::MyMidCollectionViewCell>(screen, 7, 1);
    ASSERT_TRUE(filler);
    EXPECT_TRUE(filler->lblName()->isHidden());
    EXPECT_TRUE(filler->imgTB()->isHidden());
    EXPECT_FALSE(filler->selectedColorOn());
    // Counting the navigation stack before and after the tap proves that nothing was pushed.
    const auto before = rootNav()->viewControllers().size();
    screen->collectionView()->simulateTapOnItem(IndexPath::forItem(7, 1));
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), before) << "a filler does nothing";
}

TEST_F(MyPageTest, ScrollingFadesTheRedBarAndPullingHidesTheTitleBar) {
    auto screen = page();
    // An offset of 25 gives alpha 0.5. An offset of -25 is below -20, so the title bar hides, and
    // going back to 0 shows it again.
    screen->collectionView()->setContentOffset({0, 25});
    EXPECT_DOUBLE_EQ(screen->newNavBar()->alpha(), 0.5);
    EXPECT_FALSE(screen->navBarView()->isHidden());
    screen->collectionView()->setContentOffset({0, -25});
    EXPECT_TRUE(screen->navBarView()->isHidden());
    screen->collectionView()->setContentOffset({0, 0});
    EXPECT_FALSE(screen->navBarView()->isHidden());
}

TEST_F(MyPageTest, AnotherLoginNumberDownloadsTheLayoutAgain) {
    signInAs(mytest::kDemoNumber);
    loadMyLayout();
    auto screen = page();
    // Each drain waits for every request and for the work its reply starts, so the request counts
    // are final before they are compared.
    drain();
    const auto before = requestCount("queryActivityList");
    reappear(screen);
    drain();
    EXPECT_EQ(requestCount("queryActivityList"), before) << "the same number uses the cache";
    // The layout cache is keyed by login number. A new number causes exactly one new download, and
    // because this number is not on VpnAllowList, section 2 drops to one row.
    signInAs("17087654321");
    reappear(screen);
    drain();
    EXPECT_EQ(requestCount("queryActivityList"), before + 1);
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(2), 1) << "not on the VPN list";
}

TEST_F(MyPageTest, RealNameRequestMergesTheMembershipOnce) {
    // vipmemberType is erased so that its reappearance can only come from the merged real-name
    // reply.
    signInAs(mytest::kDemoNumber, [](fnd::Json& r) { r.erase("vipmemberType"); });
    auto screen = page();
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    drain();
    EXPECT_EQ(requestCount("getjvruserinfo"), 1u) << "observed once, whatever the appearances";
    const auto record = kvn::UserLoginDataManager::getUserLoginDictionary();
    ASSERT_TRUE(record);
    // The merge adds the reply's membership fields, keeps the record's own isrealname and TOKEN,
    // and adds no memberType key.
    EXPECT_EQ((*record)["vipmemberType"], "SVIP");
    EXPECT_EQ((*record)["vipmemberLevel"], "3");
    EXPECT_EQ((*record)["isrealname"], "0");
    EXPECT_FALSE(record->contains("memberType"));
    EXPECT_EQ((*record)["TOKEN"], "sandbox-token-17012345678");
    EXPECT_EQ(screen->matchRate(), "0.86");

    reappear(screen);
    // After two more appearances, one post makes exactly one more request. The observer was
    // therefore not added again at each appearance.
    reappear(screen);
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    drain();
    EXPECT_EQ(requestCount("getjvruserinfo"), 2u);

    // A reply for another login is not merged.
    signInAs("17087654321", [](fnd::Json& r) { r["TOKEN"] = "sandbox-token-17012345678"; });
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    drain();
    EXPECT_FALSE(kvn::UserLoginDataManager::getUserLoginDictionary()->contains("vipmemberType"));
}

// Broken or odd real-name replies of the sandbox's subscribers: a "MESSAGE" that is not JSON
// leaves the record as it was; a numeric "memberStatus" merged in reads as no svip status.
TEST_F(MyPageTest, OddRealNameRepliesFollowTheirFailurePaths) {
    signInAs("17044445555");
    const auto before = kvn::UserLoginDataManager::getUserLoginDictionary();
    auto screen = page();
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    drain();
    ASSERT_EQ(requestCount("getjvruserinfo"), 1u);
    EXPECT_FALSE(screen->matchRate());
    // The whole record is compared, so a non-JSON MESSAGE rewrites nothing.
    EXPECT_EQ(kvn::UserLoginDataManager::getUserLoginDictionary(), before);

    signInAs("17055556666");
    reappear(screen);
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    drain();
    const auto record = kvn::UserLoginDataManager::getUserLoginDictionary();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["memberStatus"], 101);
    EXPECT_EQ((*record)["isrealname"], "0");
    EXPECT_FALSE(screen->matchRate()) << "no face-match score";
    auto top = cell<kvn::MyTopCollectionViewCell>(screen, 0, 0);
    ASSERT_TRUE(top);
    // A one-character name is shown uncut. The numeric 101 gets the grey VIP image and a hidden
    // type label.
    EXPECT_EQ(top->lblName()->text(), "王");
    EXPECT_EQ(top->vipmemberTypeBgImg()->image(), ui::Image::named("member_ic_vip_grey.png"));
    EXPECT_TRUE(top->vipmemberTypeLbl()->isHidden());
}

// Pulling the page down past the header's threshold downloads page "my" and the real-name
// info once each; the header ends refreshing 1.5 s later.
TEST_F(MyPageTest, PullToRefreshReloadsTilesAndRealName) {
    signInAs(mytest::kDemoNumber);
    auto screen = page();
    drain();
    const auto layouts = requestCount("queryActivityList");
    const auto infos = requestCount("getjvruserinfo");
    // The drag goes 30 points past the header height to cross the refresh threshold.
    screen->collectionView()->simulateDrag({0, -(ui::RefreshHeader::kHeight + 30)});
    ASSERT_TRUE(screen->myHeader()->isRefreshing());
    // A tenth of a second lets the refresh send its requests before the loop waits for their
    // replies.
    kvntest::VirtualClock::advance(0.1);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30))
        << "the refresh's replies";
    EXPECT_EQ(requestCount("queryActivityList"), layouts + 1);
    EXPECT_EQ(requestCount("getjvruserinfo"), infos + 1);
    EXPECT_EQ(screen->dataArray().size(), 7u);
    // Only after kRefreshSeconds has elapsed does the header stop refreshing.
    kvntest::VirtualClock::advance(KVNNewMyViewController::kRefreshSeconds);
    EXPECT_FALSE(screen->myHeader()->isRefreshing());
}

TEST_F(MyPageTest, TapsOpenTheirScreens) {
    signInAs(mytest::kDemoNumber);
    auto screen = page();
    // The header item opens the personal centre. The invite row opens an SSO address carrying the
    // login number and leading to acceptInvite.html, and the right button opens the settings.
    screen->collectionView()->simulateTapOnItem(IndexPath::forItem(0, 0));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::MyPersonalCenterViewController>(rootNav()->topViewController()));
    rootNav()->popViewController(false);
    settle();
    screen->collectionView()->simulateTapOnItem(IndexPath::forItem(0, 2));
    settle();
    ASSERT_TRUE(pushedScreen());
    EXPECT_NE(pushedScreen()->url.find("/app/logonin/loginJVRSSO?loginName=17012345678"), std::string::npos);
    EXPECT_NE(pushedScreen()->url.find("acceptInvite.html"), std::string::npos);
    rootNav()->popViewController(false);
    screen->rightBtn()->simulateTap();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::MySetViewController>(rootNav()->topViewController()));
}

// ---- the VPN row ----------------------------------------------------------------------------

TEST_F(MyPageTest, VpnRowFirstLookFollowsTheStoredStatus) {
    signInAs(mytest::kDemoNumber);
    const struct {
        const char* stored;
        bool on;
        std::string text;
        bool spinning;
    } cases[] = {{"0", false, "Korvena通信VPN", false},  {"1", false, "Korvena通信VPN", false},
                 {"2", true, "正在连接 VPN...", true},    {"3", true, "Korvena通信VPN", false},
                 {"4", true, "正在连接 VPN...", true},    {"5", false, "正在断开 VPN...", false},
                 {"9", false, "Korvena通信VPN", false},   {"junk", false, "Korvena通信VPN", false}};
    // The same page and row are reused for all eight stored values. "2" and "4" show the
    // connecting text with a spinner and the switch on, and "3" shows the switch on. "5" shows the
    // disconnecting text with the switch off and no spinner. "0", "1", "9" and "junk" show the
    // plain title with the switch off.
    auto screen = page();
    for (const auto& c : cases) {
        kvn::PreferencesMgr::saveObject(fnd::Json(c.stored), KVNNewMyViewController::kVpnStatusKey);
        // Reloading makes the row configure itself again from the freshly stored status.
        screen->collectionView()->reloadData();
        auto row = cell<kvn::MyBottomCollectionViewCell>(screen, 1, 2);
        ASSERT_TRUE(row) << c.stored;
        auto toggle = std::dynamic_pointer_cast<ui::Switch>(row->contentView()->viewWithTag(10));
        auto spinner = row->contentView()->viewWithTag(11);
        ASSERT_TRUE(toggle && spinner) << c.stored;
        EXPECT_EQ(toggle->isOn(), c.on) << c.stored;
        EXPECT_EQ(row->lblText()->text(), c.text) << c.stored;
        EXPECT_EQ(!spinner->isHidden(), c.spinning) << c.stored;
        EXPECT_TRUE(row->imgJT()->isHidden());
        int switches = 0;
        for (const auto& view : row->contentView()->subviews()) switches += view->tag() == 10;
        EXPECT_EQ(switches, 1) << "a reused row drops the earlier switch";
    }
}

TEST_F(MyPageTest, SwitchingOnInstallsTheProfileAndFollowsTheStatuses) {
    signInAs(mytest::kDemoNumber);
    auto screen = page();
    auto toggle = vpnSwitch(screen);
    ASSERT_TRUE(toggle);
    toggle->setOn(true);
    // Setting the switch does not fire its action, so the value-changed event is sent by hand. The
    // loop then waits up to 5 virtual seconds for the manager to report Connected.
    toggle->sendActions(ui::ControlEventValueChanged);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->status() == device::VpnStatus::Connected; }, 5));
    settle();
    EXPECT_EQ(vpn->startCount(), 1);
    EXPECT_EQ(kvn::PreferencesMgr::getObject("VPN_Status"), fnd::Json("3"));
    auto row = cell<kvn::MyBottomCollectionViewCell>(screen, 1, 2);
    EXPECT_EQ(row->lblText()->text(), "Korvena通信VPN");
    EXPECT_TRUE(vpnSwitch(screen)->isOn());

    // The profile as written, its secrets by reference.
    ASSERT_TRUE(vpn->protocolConfiguration());
    const auto& profile = *vpn->protocolConfiguration();
    EXPECT_EQ(profile.username, "kvn-tunnel");
    EXPECT_EQ(profile.serverAddress, "10.20.30.40");
    EXPECT_EQ(profile.authenticationMethod, 2);
    EXPECT_TRUE(profile.useExtendedAuthentication);
    EXPECT_FALSE(profile.disconnectOnSleep);
    ASSERT_TRUE(profile.passwordReference && profile.sharedSecretReference);
    // The profile holds keychain references, and each resolves to the secret set in the fixture's
    // settings.
    EXPECT_EQ(fnd::Keychain::valueForPersistentReference(*profile.passwordReference), "vpnPass#001");
    EXPECT_EQ(fnd::Keychain::valueForPersistentReference(*profile.sharedSecretReference), "Psk0123456789abc");
    EXPECT_EQ(vpn->localizedDescription(), "Korvena通信VPN");
    EXPECT_TRUE(vpn->isEnabled());
    // Every log line is scanned, so neither secret may appear in any message logged while
    // connecting.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find("vpnPass#001"), std::string::npos) << line;
        EXPECT_EQ(line.find("Psk0123456789abc"), std::string::npos) << line;
    }

    // Off: disconnecting (5, never stored) then disconnected.
    vpnSwitch(screen)->setOn(false);
    vpnSwitch(screen)->sendActions(ui::ControlEventValueChanged);
    // Disconnecting is visible right after the event, before the virtual clock runs.
    EXPECT_EQ(vpn->status(), device::VpnStatus::Disconnecting);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->status() == device::VpnStatus::Disconnected; }, 5));
    settle();
    // Reaching Disconnected stores "1".
    EXPECT_EQ(kvn::PreferencesMgr::getObject("VPN_Status"), fnd::Json("1"));
}

TEST_F(MyPageTest, StatusTableDrivesTheRowAndTheStore) {
    signInAs(mytest::kDemoNumber);
    auto screen = page();
    const struct {
        device::VpnStatus status;
        std::string text;
        bool spinning, on;
        std::string stored;
    } cases[] = {{device::VpnStatus::Connecting, "正在连接 VPN...", true, true, "2"},
                 {device::VpnStatus::Connected, "Korvena通信VPN", false, true, "3"},
                 {device::VpnStatus::Disconnecting, "正在断开 VPN...", true, false, "3"},
                 {device::VpnStatus::Reasserting, "正在连接 VPN...", true, true, "4"},
                 {device::VpnStatus::Invalid, "正在连接 VPN...", true, true, "4"},
                 {device::VpnStatus::Disconnected, "Korvena通信VPN", false, false, "1"}};
    // Each live status is set, and then the row text, the spinner, the switch and the stored value
    // are read. Disconnecting keeps the last stored "3" but shows a spinner with the switch off,
    // unlike a stored "5" at first look. Invalid is treated like Reasserting, both storing "4".
    for (const auto& c : cases) {
        vpn->setStatus(c.status);
        settle();
        auto row = cell<kvn::MyBottomCollectionViewCell>(screen, 1, 2);
        EXPECT_EQ(row->lblText()->text(), c.text) << int(c.status);
        EXPECT_EQ(!row->contentView()->viewWithTag(11)->isHidden(), c.spinning) << int(c.status);
        EXPECT_EQ(vpnSwitch(screen)->isOn(), c.on) << int(c.status);
        EXPECT_EQ(kvn::PreferencesMgr::getObject("VPN_Status"), fnd::Json(c.stored)) << int(c.status);
    }
    // Off the list the row is absent; the store still follows.
    signInAs("17087654321");
    reappear(screen);
    // Even with no row on screen, Connecting still stores "2".
    vpn->setStatus(device::VpnStatus::Connecting);
    settle();
    EXPECT_EQ(kvn::PreferencesMgr::getObject("VPN_Status"), fnd::Json("2"));
}

TEST_F(MyPageTest, StartDependsOnTheLiveStatusNotTheStoredOne) {
    signInAs(mytest::kDemoNumber);
    auto screen = page();
    // A 3 stored before the tunnel dropped with the app closed: "on" still starts.
    kvn::PreferencesMgr::saveObject(fnd::Json("3"), "VPN_Status");
    // The live status is still Disconnected, so connect starts the tunnel even though "3" was
    // stored.
    screen->connect();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->startCount() == 1; }, 5));
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->status() == device::VpnStatus::Connected; }, 5));
    // Connected now: switching on again writes the profile but starts nothing.
    const int saves = vpn->saveCount();
    screen->connect();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->saveCount() == saves + 1; }, 5));
    settle();
    EXPECT_EQ(vpn->startCount(), 1);
    // A start error is only logged.
    vpn->setStatus(device::VpnStatus::Disconnected);
    // A failed start still counts as a start, taking the count to 2. The error only appears in the
    // log, with its message in brackets.
    vpn->failNextStart("no route");
    screen->connect();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->startCount() == 2; }, 5));
    EXPECT_TRUE(logged("Start VPN failed: [no route]"));
}

TEST_F(MyPageTest, LoadAndSaveErrorsFollowTheirFailurePaths) {
    signInAs(mytest::kDemoNumber);
    // An allow-listed user with a stored 3 gets the profile rewritten at each appearance, no start.
    kvn::PreferencesMgr::saveObject(fnd::Json("3"), "VPN_Status");
    auto screen = page();
    // The first appearance saves the profile once, and the reappearance saves it a second time.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->saveCount() == 1; }, 5));
    reappear(screen);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return vpn->saveCount() == 2; }, 5));
    settle();
    EXPECT_EQ(vpn->startCount(), 0);

    // A failed save stores "1" and turns the switch off.
    vpnSwitch(screen)->setOn(true);
    vpn->failNextSave("denied");
    vpnSwitch(screen)->sendActions(ui::ControlEventValueChanged);
    // The wait ends when the failed save has turned the switch off.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !vpnSwitch(screen)->isOn(); }, 5));
    EXPECT_EQ(kvn::PreferencesMgr::getObject("VPN_Status"), fnd::Json("1"));
    EXPECT_TRUE(logged("Save config failed [denied]"));
    EXPECT_EQ(vpn->startCount(), 0);

    // A failed load is logged and saves nothing.
    vpn->failNextLoad("unreadable");
    screen->loadVPN();
    settle();
    EXPECT_TRUE(logged("Load config failed [unreadable]"));
    // The count is 3: two appearance saves plus the failed save. The failed load adds none.
    EXPECT_EQ(vpn->saveCount(), 3);
}

}  // namespace
