/*
 * Base screen for the shell. It draws its own bar view at the top, while viewWillAppear hides the
 * navigation controller's bar, and it offers helpers that put a title, a back or calendar button,
 * a close button and a right button on that bar, plus a table wired back to this controller. Each
 * helper calls createNaBarView first, so the bar exists whichever helper runs first. Buttons send
 * their taps to leftBarButtonItemClick, rightBarButtonItemClick or close, which subclasses
 * override, and every target captures only a weak pointer to the screen.
 */
#include "shell/MySuperViewController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/CustomView.h"
#include "shell/PTLNavigationController.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {
// The bar's buttons and title sit in the 44 points below the status bar.
constexpr double kStatusBarHeight = 20;
constexpr double kButtonLeft = 15;
}  // namespace

std::shared_ptr<MySuperViewController> MySuperViewController::create() { return make<MySuperViewController>(); }

// A main screen 320 points wide or less counts as narrow; this picks the smaller insets and widths
// used below.
bool MySuperViewController::isNarrowScreen() { return ui::Screen::main().size().width <= 320; }

// Right buttons sit 10 points from the edge on a narrow screen, else 15.
double MySuperViewController::rightButtonInset() { return isNarrowScreen() ? 10 : 15; }

void MySuperViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The platform draws no bars for a screen to extend under, and each
    // screen sets its own background.
}

void MySuperViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The bar is hidden without animation on every appearance, because this class draws its own
    // bar.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void MySuperViewController::createNaBarView() {
    // The early return makes repeated calls keep the single bar view.
    if (navBarView_) return;
    navBarView_ = ui::View::create();
    navBarView_->setBackgroundColor(ui::Color::hex(kBarColor));
    view()->addSubview(navBarView_);
    // Constraints and an explicit frame are both set, so the bar has its size before layout runs.
    navBarView_->constraints().left(0).right(0).top(0).height(kBarHeight);
    navBarView_->setFrame(ui::Rect::make(0, 0, view()->bounds().width(), kBarHeight));
}

void MySuperViewController::createNavigationBarWithTitle(const std::string& title, bool leftBack,
                                                         const std::optional<std::string>& rightBtnImg) {
    createNaBarView();
    titleLab_ = CustomView::creatLabForColor(ui::Color::white(), 17.0, ui::TextAlignment::Center, navBarView_);
    // The title is centred and as wide as the screen less 120 points, leaving 60 on each side for
    // the buttons; a 375-point screen gives a 255-point title.
    titleLab_->constraints().top(kStatusBarHeight).bottom(0).centerX().width(ui::Screen::main().size().width - 120);
    titleLab_->setText(title);
    if (leftBack) createLeftBackBtn();
    // An image button is added only once; a later call with another image keeps the first button.
    if (rightBtnImg && !rightBtnImg->empty() && !rightBtn_) {
        auto button = ui::Button::create(ui::ButtonType::Custom);
        button->setImage(ui::Image::named(*rightBtnImg));
        placeRightButton(button);
        rightBtn_ = button;
    }
}

void MySuperViewController::placeRightButton(const std::shared_ptr<ui::Button>& button) {
    // The right button fills the bar's height below the status bar, inset from the right edge by
    // rightButtonInset.
    std::weak_ptr<MySuperViewController> weak = std::static_pointer_cast<MySuperViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) self->rightBarButtonItemClick(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    navBarView_->addSubview(button);
    button->constraints().right(rightButtonInset()).top(kStatusBarHeight).bottom(0);
}

void MySuperViewController::createRightBtnForTitle(const std::optional<std::string>& title, const ui::Color& color,
                                                   double font) {
    createNaBarView();
    // The bar is still created when there is no title, but a missing or empty title adds no
    // button.
    if (!title || title->empty()) return;
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setTitle(*title);
    button->setTitleColor(color);
    button->setFont(ui::Font::system(font));
    placeRightButton(button);
    rightBtn_ = button;
}

void MySuperViewController::createLeftBackBtn() {
    // An existing left button is shown again and reused rather than rebuilt.
    if (leftBtn_) {
        leftBtn_->setHidden(false);
        return;
    }
    createNaBarView();
    auto button = PTLNavigationController::makeBackButton();
    std::weak_ptr<MySuperViewController> weak = std::static_pointer_cast<MySuperViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) self->leftBarButtonItemClick(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    navBarView_->addSubview(button);
    // The back button is 64 points wide, 15 from the left, in the 44 points below the status bar.
    button->constraints().left(kButtonLeft).top(kStatusBarHeight).bottom(0).width(64);
    leftBtn_ = button;
}

void MySuperViewController::createleftCalendarBtn() {
    // Any existing left button, a back button included, keeps the calendar button from being
    // added.
    if (leftBtn_) return;
    createNaBarView();
    const bool narrow = isNarrowScreen();
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setImage(ui::Image::named("nav_btn_sign_n"));
    // The picture is shifted left by 25 points on a narrow screen, else 30, and the button is 20
    // or 45 points wide to match.
    button->setImageEdgeInsets({0, narrow ? -25.0 : -30.0, 0, 0});
    button->setAdjustsImageWhenHighlighted(false);
    std::weak_ptr<MySuperViewController> weak = std::static_pointer_cast<MySuperViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) self->leftBarButtonItemClick(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    navBarView_->addSubview(button);
    button->constraints().left(kButtonLeft).top(kStatusBarHeight).bottom(0).width(narrow ? 20 : 45);
    leftBtn_ = button;

    // Today's day of the month over the picture, set once.
    auto day = CustomView::creatLabForColorBold(ui::Color::white(), 9.0, ui::TextAlignment::Center,
                                                button->imageView());
    // The day label lies over the button's image view and reaches 7 points above its top.
    day->constraints().left(0).right(0).bottom(0).top(-7);
    // The "d" pattern gives the day of the month without a leading zero, for example 5 rather than
    // 05.
    day->setText(fnd::DateFormatter("d").string(fnd::Date::now()));
}

void MySuperViewController::createCloseBtn() {
    // An existing close button is shown again and reused.
    if (closeBtn_) {
        closeBtn_->setHidden(false);
        return;
    }
    createNaBarView();
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setTitle("关闭");
    button->setFont(ui::Font::system(16));
    std::weak_ptr<MySuperViewController> weak = std::static_pointer_cast<MySuperViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->close();
        },
        ui::ControlEventTouchUpInside);
    navBarView_->addSubview(button);
    // With a left button, the close button sits 5 points to its right and shares its top and
    // bottom.
    if (leftBtn_) {
        button->constraints()
            .rightOf(leftBtn_, 5)
            .equal(ui::LayoutAttribute::Top, leftBtn_, ui::LayoutAttribute::Top)
            .equal(ui::LayoutAttribute::Bottom, leftBtn_, ui::LayoutAttribute::Bottom);
    } else {
        // Every caller makes the left button first; without one the close
        // button takes the back button's place.
        button->constraints().left(kButtonLeft).top(kStatusBarHeight).bottom(0);
    }
    closeBtn_ = button;
}

// By default, back pops this screen when there is a navigation controller and does nothing
// otherwise.
void MySuperViewController::leftBarButtonItemClick(ui::Button& /*sender*/) {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Both of these do nothing until a subclass overrides them.
void MySuperViewController::rightBarButtonItemClick(ui::Button& /*sender*/) {}

void MySuperViewController::close() {}

void MySuperViewController::addTableViewTop(double top, double height, ui::TableViewStyle style) {
    // The table spans the view's current width at the given top and height, and the autoresizing
    // mask keeps it sized with the view.
    auto table = ui::TableView::create(ui::Rect::make(0, top, view()->frame().width(), height), style);
    table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    auto self = std::static_pointer_cast<MySuperViewController>(shared_from_this());
    // The delegate and data source are held as weak pointers to this controller, so subclasses
    // answer through the overrides below.
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table->setBackgroundColor(ui::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(table);
    tableView_ = table;
}

// These defaults report no rows and no cell until a subclass overrides them.
int MySuperViewController::numberOfRowsInSection(ui::TableView& /*tableView*/, int /*section*/) { return 0; }

std::shared_ptr<ui::TableViewCell> MySuperViewController::cellForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                               const ui::IndexPath& /*indexPath*/) {
    return nullptr;
}

void MySuperViewController::pushViewController(const std::shared_ptr<ui::ViewController>& vc) {
    std::shared_ptr<ui::NavigationController> nav;
    // A screen inside the tab bar pushes on the navigation controller that holds the tab bar
    // controller, and any other screen pushes on its own.
    if (isTabBarVC_) {
        if (auto tabs = tsvTabBarController()) nav = tabs->navigationController();
    } else {
        nav = navigationController();
    }
    PTLNavigationController::pushOn(nav, vc, true);
}

}  // namespace kvn
