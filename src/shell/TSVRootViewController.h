#pragma once
// The root tab controller: a plain screen with its own tab bar (TabBar) that
// makes its tab screens by class name (ui::ClassRegistry), keeps them as child
// controllers and shows one tab screen's view at a time above the bar.
//
//   RootTypeMain       five tabs: home, activities, top-up programme, wealth, My
//   RootTypeSubNumber  three tabs: dial pad, contacts, personal centre
//
// The application delegate makes a main-mode instance the root of a new
// PTLNavigationController; the sub-number mode is a second instance pushed on
// that navigation controller. Set rootType and selectedIndex before the view
// loads.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "shell/MySuperViewController.h"
#include "shell/TabBar.h"

namespace kvn {

enum RootType : int { RootTypeMain = 0, RootTypeSubNumber = 1 };

// What the root tab controller asks of the My tab screen.
class MyTabScreen {
public:
    virtual ~MyTabScreen() = default;
    // Rebuilds the My screen's bar (its message button shows the unread dot).
    virtual void reloadRightBtn() = 0;
};

// What the root tab controller asks of the dial-pad tab screen.
class DialPadScreen {
public:
    virtual ~DialPadScreen() = default;
    virtual bool isShowKeyBoard() const = 0;
    virtual void toggleKeyBoardView() = 0;
};

// One tab of a mode.
struct TabSpec {
    std::string className;       // the tab screen's class, made through ui::ClassRegistry
    bool fromNib = false;        // the class lays itself out from its own layout file
    bool isHomeNeedWeb = false;  // copied into the tab screen
    std::string event;           // usage-analytics event reported on selection
    std::string image;           // tab picture, normal
    std::string selectImage;     // tab picture, selected
};

class TSVRootViewController : public ui::ViewController, public TabBarDelegate {
public:
    static constexpr int kTabViewTag = 521;
    static constexpr double kMainBarHeight = 69;
    static constexpr double kSubNumberBarHeight = 49;
    // A shown tab screen's view leaves this much of the root view's height to the bar.
    static constexpr double kTabContentInset = 51;

    static std::shared_ptr<TSVRootViewController> create(int rootType = RootTypeMain, int selectedIndex = 0);
    TSVRootViewController() = default;

    // The tabs of a mode, in order.
    static const std::vector<TabSpec>& tabSpecs(int rootType);
    // The titles the sub-number bar is handed ("拨号", "联系人", "个人中心").
    static const std::vector<std::string>& subNumberTitles();

    // Sub-number mode reads the address book once when its view loads, so the
    // contact screens find it cached. The contacts service sets this; it runs
    // on the global queue and its result is not used here.
    static void setContactPreload(std::function<void()> preload);

    int rootType() const { return rootType_; }
    void setRootType(int rootType) { rootType_ = rootType; }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }

    const std::shared_ptr<TabBar>& tabBarView() const { return tabBarView_; }
    const std::vector<std::string>& homeNeedWebArr() const { return homeNeedWebArr_; }
    // The My tab screen (main mode) and the dial-pad screen (sub-number mode).
    const std::shared_ptr<MySuperViewController>& myVC() const { return myVC_; }
    const std::shared_ptr<MySuperViewController>& dialView() const { return dialView_; }
    // The tab screen shown now.
    std::shared_ptr<MySuperViewController> currentVC() const { return currentVC_.lock(); }

    // The bar height: 69 in main mode, else 49.
    double getHeight() const;
    // Fills the tab bar with the mode's buttons.
    void createBarView();
    // Makes the mode's tab screens as child controllers (their views stay unloaded).
    void createViewControllers();
    // Selects a tab as if its button were tapped.
    void changeSelectedIndexto(int index);
    // Shows the tab of the button tag (200 + index).
    void touchBtnAtIndex(int tag);
    // Hides or shows the tab bar, in a 0.3-second animation when asked.
    void hidesTabBar(bool hide, bool animated);
    // Full-view mode of a web tab: only when the current tab needs the web.
    void activityHiddenBar(bool hide);
    // Passes the dial-pad state to the tab bar's dial button.
    void changeXHCallImage(bool dialPadShown);
    // Refreshes the My-tab dot, then the My screen's bar.
    void reloadMyVCViewHint();

    // The frame of a shown tab screen's view: the root view's width, its height minus 51.
    ui::Rect tabContentFrame();

    void tabBarSelectedFromTo(TabBar& bar, int from, int to) override;
    void tabbarXHCall(TabBar& bar) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    int rootType_ = RootTypeMain;
    int selectedIndex_ = 0;
    std::shared_ptr<TabBar> tabBarView_;
    std::vector<std::string> homeNeedWebArr_;
    std::shared_ptr<MySuperViewController> myVC_;
    std::shared_ptr<MySuperViewController> dialView_;
    std::weak_ptr<MySuperViewController> currentVC_;
};

}  // namespace kvn
