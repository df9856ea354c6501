#pragma once
// The My tab: the member header, the tiles of the server's layout page "my", the
// invite row and, for the allow-listed login numbers, the VPN row. The bar carries
// the message bell and the settings button; a red bar fades in behind the title as
// the page scrolls. The page refreshes the member fields of the stored login with
// its own real-name request on "updateRealName" and on pull-down.
//
// The VPN row (KVNNewMyViewControllerVpn.cpp) installs the IPSec profile through
// device::VpnManager and mirrors the tunnel's status; the last status is kept under
// "VPN_Status" in the preferences. The VPN account, its secrets, the server and the
// allowed numbers are settings ("VpnUserName", "VpnPassword", "VpnSharedSecret",
// "VpnServer", "VpnAllowList"), never logged.

#include "my/MyTopCollectionViewCell.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/FlowLayout.h"
#include "shell/MySuperViewController.h"
#include "shell/TSVRootViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {
class VpnManager;
}

namespace ui {
class Button;
class CollectionView;
class RefreshHeader;
class Switch;
}  // namespace ui

namespace kvn {

struct ActivityModel;
class MyBottomCollectionViewCell;
class MyMidCollectionViewCell;

class KVNNewMyViewController : public MySuperViewController,
                               public MyTabScreen,
                               public MyTopCollectionViewCellDelegate,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kClassName = "KVNNewMyViewController";
    static constexpr const char* kRealNamePath = "/app/logonin/getjvruserinfo";
    static constexpr const char* kSsoRedirect = "/sso/ssoPostRedirect.do?pageUrl=";
    static constexpr const char* kInvitePage = "/wap/activity/acceptInvite.html";
    static constexpr const char* kVpnStatusKey = "VPN_Status";
    static constexpr const char* kVpnService = "kvn.ipsec.vpn_config";
    static constexpr const char* kVpnTitle = "Korvena通信VPN";
    static constexpr const char* kVpnConnecting = "正在连接 VPN...";
    static constexpr const char* kVpnDisconnecting = "正在断开 VPN...";
    static constexpr double kRefreshSeconds = 1.5;

    static std::shared_ptr<KVNNewMyViewController> create();
    ~KVNNewMyViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- what the page shows (rules the cells follow) ----
    // The header's name before the cut: nickname, else (verified) cnName or CERNAME,
    // else "未实名认证".
    static std::string displayName(const std::optional<fnd::Json>& record);
    // Six or more characters keep their first four and "...".
    static std::string cutName(const std::string& name);
    // "member_ic_level_0N.png" for a level whose integer value N is 0-6, else "..._00.png".
    static std::string levelImageName(const std::string& level);
    // The tile cells for n tiles: n rounded up to even.
    static int tileCellCount(std::size_t tiles) { return static_cast<int>(tiles + tiles % 2); }
    // The red bar's alpha and the base bar's hiding for a content offset y.
    static float navBarAlpha(float y) { return y / 50.0f; }
    static bool hidesBaseBar(float y) { return y < -20.0f; }
    // Whether `loginNumber` is on the VPN allow list.
    static bool isVpnAllowed(const std::optional<std::string>& loginNumber);

    // ---- operations ----
    void reloadRightBtn() override;
    void customNaviBar();
    void upRealNameInfo();
    void getRealNameInfo();
    void myViewActivityChange();
    void enterWebView(const std::string& url);
    void rightBarButtonItemClick(ui::Button& sender) override;
    void rightMsgBtnClick();
    void myTopCollectionViewCellDoLogin(ui::Button& sender) override;
    void endRefreshing();

    // ---- the VPN row ----
    static fnd::Json newSearchDictionary(const std::string& identifier);
    static std::optional<fnd::Bytes> searchKeychainCopyMatching(const std::string& identifier);
    static bool createKeychainValue(const std::string& value, const std::string& identifier);
    // Takes the VPN's password and pre-shared key out of the keychain (at logout); the
    // row writes them again when it next loads.
    static void removeVpnSecrets();
    void loadVPN();
    void switchChange(ui::Switch& sender);
    void connect();
    void disconnect();
    void vpnConfigDidChanged();
    void startConnecting();
    void vpnStatusDidChanged();
    // The stored "VPN_Status" as its integer value (0 when missing or not a number).
    static std::int64_t storedVpnStatus();

    // ---- collection ----
    int numberOfSectionsInCollectionView(ui::CollectionView&) override { return 3; }
    int numberOfItemsInSection(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& view, const ui::FlowLayout&,
                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, const ui::FlowLayout&, int) override {
        return ui::EdgeInsets{};
    }
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& view, const ui::FlowLayout&,
                                                            int section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- for tests and the tour ----
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::vector<std::shared_ptr<ActivityModel>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::View>& newNavBar() const { return newNavBar_; }
    const std::shared_ptr<ui::Button>& msgBtn() const { return msgBtn_; }
    const std::shared_ptr<ui::RefreshHeader>& myHeader() const { return myHeader_; }
    bool showVPN() const { return showVPN_; }
    const std::optional<std::string>& matchRate() const { return matchRate_; }
    const std::shared_ptr<device::VpnManager>& vpnManager() const { return vpnManager_; }

private:
    std::shared_ptr<KVNNewMyViewController> self();
    void createCollection();
    void customRefresh();
    void loadTiles();
    void fillHeader(MyTopCollectionViewCell& cell);
    void fillTile(MyMidCollectionViewCell& cell, int index);
    void fillRow(MyBottomCollectionViewCell& cell, int row);
    void fillVpnRow(MyBottomCollectionViewCell& cell);
    // The VPN row's switch and spinner when the row is on screen.
    std::shared_ptr<ui::View> vpnRowView(int tag) const;
    void saveVpnStatus(const std::string& status);

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::vector<std::shared_ptr<ActivityModel>> dataArray_;
    bool hasData_ = false;
    std::shared_ptr<ui::RefreshHeader> myHeader_;
    std::shared_ptr<ui::View> newNavBar_;
    std::optional<std::string> loginNumStr_;
    std::shared_ptr<ui::Button> msgBtn_;
    bool showVPN_ = false;
    std::optional<std::string> matchRate_;
    std::shared_ptr<device::VpnManager> vpnManager_;

    fnd::ObserverToken activityObserver_;
    fnd::ObserverToken vpnStatusObserver_;
    fnd::ObserverToken vpnConfigObserver_;
    fnd::ObserverToken realNameObserver_;
};

}  // namespace kvn
