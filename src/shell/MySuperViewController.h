#pragma once
// The base of the app's own screens. The system navigation bar is hidden each
// time a screen is about to show; a screen that asks draws its own 64-point red
// bar (createNavigationBarWithTitle) with a centred white title and, as it
// asks, a back, close, right (picture or text) or sign-in calendar button. The
// bar's buttons call three overridable handlers. Bar parts are made lazily and
// live as long as the screen.
//
// A tab screen of the root tab controller is not on the navigation stack
// itself, so pushViewController sends its pushes to the tab controller's
// navigation controller.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace kvn {

class TSVRootViewController;

class MySuperViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr double kBarHeight = 64;
    static constexpr uint32_t kBarColor = 0xF64141;

    static std::shared_ptr<MySuperViewController> create();
    MySuperViewController() = default;

    // --- set by the creator before the screen is shown ---
    bool isHome() const { return isHome_; }
    void setIsHome(bool value) { isHome_ = value; }
    bool isTabBarVC() const { return isTabBarVC_; }
    void setIsTabBarVC(bool value) { isTabBarVC_ = value; }
    bool isHomeNeedWeb() const { return isHomeNeedWeb_; }
    void setIsHomeNeedWeb(bool value) { isHomeNeedWeb_ = value; }
    // The tab controller that owns this tab screen (not kept alive by it).
    std::shared_ptr<TSVRootViewController> tsvTabBarController() const { return tsvTabBarController_.lock(); }
    void setTsvTabBarController(std::weak_ptr<TSVRootViewController> controller) {
        tsvTabBarController_ = std::move(controller);
    }

    // --- the bar's parts; none until made ---
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& navBarView() const { return navBarView_; }
    const std::shared_ptr<ui::Label>& titleLab() const { return titleLab_; }
    const std::shared_ptr<ui::Button>& leftBtn() const { return leftBtn_; }
    const std::shared_ptr<ui::Button>& rightBtn() const { return rightBtn_; }
    const std::shared_ptr<ui::Button>& closeBtn() const { return closeBtn_; }

    // Makes the red bar once.
    void createNaBarView();
    // Ensures the bar and adds a title label (every call adds one; titleLab is
    // the newest), the back button when `leftBack`, and a right picture button
    // when `rightBtnImg` names one and no right button exists yet.
    void createNavigationBarWithTitle(const std::string& title, bool leftBack = false,
                                      const std::optional<std::string>& rightBtnImg = std::nullopt);
    // Ensures the bar and adds a right text button (always a new one); an empty
    // or missing title adds none.
    void createRightBtnForTitle(const std::optional<std::string>& title, const ui::Color& color, double font);
    // Adds the "返回" button, or shows the left button that exists.
    virtual void createLeftBackBtn();
    // Adds the sign-in calendar button showing today's day of the month, unless
    // a left button exists.
    void createleftCalendarBtn();
    // Adds the "关闭" button beside the left button, or shows the one that exists.
    void createCloseBtn();

    // The bar's handlers. Back pops the navigation controller, animated; the
    // other two do nothing.
    virtual void leftBarButtonItemClick(ui::Button& sender);
    virtual void rightBarButtonItemClick(ui::Button& sender);
    virtual void close();

    // A table (plain unless asked) at (0, top, view width, height), this screen
    // its delegate and data source; replaces any earlier one.
    void addTableViewTop(double top, double height, ui::TableViewStyle style = ui::TableViewStyle::Plain);

    // Pushes `vc`, animated: onto the tab controller's navigation controller
    // for a tab screen, else onto this screen's own.
    void pushViewController(const std::shared_ptr<ui::ViewController>& vc);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Table data-source defaults: no rows, no cells. A screen that shows a
    // table overrides both.
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;

    // Right-edge inset of the right button: 10 on a narrow screen, else 15.
    static double rightButtonInset();
    // Whether the main screen is narrow (320 points wide or less).
    static bool isNarrowScreen();

private:
    // Places a right button (picture or text) against the bar's right edge.
    void placeRightButton(const std::shared_ptr<ui::Button>& button);

    bool isHome_ = false;
    bool isTabBarVC_ = false;
    bool isHomeNeedWeb_ = false;
    std::weak_ptr<TSVRootViewController> tsvTabBarController_;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> navBarView_;
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::Button> leftBtn_;
    std::shared_ptr<ui::Button> rightBtn_;
    std::shared_ptr<ui::Button> closeBtn_;
};

}  // namespace kvn
