/*
 * Exercises small controls by driving them as the app would, then reading back their state, their
 * hit-testing or a rendered picture. The controls covered are the page dots, the switch and its
 * knob animation, the progress and load bars, the activity spinner, the shared pasteboard and the
 * shared edit menu. Animated steps move forward on the fixture's virtual clock through advance().
 * Rendered pixels are checked by colour channel: for example, a fill drawn in a tint is identified
 * by that tint's green value.
 */
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Render.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ui;

class ControlsTest : public kvntest::VirtualClockTest {
protected:
    // EditMenu is shared, so its items and visibility are reset after every test.
    ~ControlsTest() override { EditMenu::shared().reset(); }
};

// The picture of `view` at scale 1, read back.
std::shared_ptr<Image> picture(View& view) { return Image::fromData(render(view, 1)); }

TEST_F(ControlsTest, PageControlHidesItsDotsForASinglePage) {
    const struct {
        int pages;
        bool hides;
        bool shows;
    } cases[] = {
        {0, false, false}, {1, false, true}, {2, false, true}, {0, true, false}, {1, true, false}, {2, true, true},
    };
    for (const auto& c : cases) {
        auto root = View::create(Rect::make(0, 0, 100, 37));
        root->setBackgroundColor(Color::black());
        auto dots = PageControl::create(Rect::make(0, 0, 100, 37));
        dots->setNumberOfPages(c.pages);
        dots->setHidesForSinglePage(c.hides);
        root->addSubview(dots);
        EXPECT_EQ(dots->showsIndicators(), c.shows) << c.pages << " pages, hides " << c.hides;
        EXPECT_FALSE(dots->isHidden()) << "the hidden flag is left alone";
        // Hit-testing follows whether the dots are shown, not the view's hidden flag.
        EXPECT_EQ(root->hitTest({50, 18}) == dots, c.shows) << c.pages << " pages, hides " << c.hides;
        if (c.pages == 1) {
            // Only the one-page case is rendered: a white dot at the centre, over the black root,
            // shows up only when the dots are shown.
            const auto image = picture(*root);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->colorAt(50, 18).r > 0.5, c.shows) << "the one white dot";
        }
    }
}

TEST_F(ControlsTest, PageControlDotsAndTaps) {
    auto dots = PageControl::create(Rect::make(0, 0, 200, 37));
    dots->setNumberOfPages(3);
    // The current page is clamped into 0…pages − 1, so 7 becomes 2 and −1 becomes 0.
    dots->setCurrentPage(7);
    EXPECT_EQ(dots->currentPage(), 2);
    dots->setCurrentPage(-1);
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3), (Size{3 * 7 + 2 * 9, 37}));
    // Three 7-point dots with two 9-point gaps are 39 wide. Centred in 200, the first dot starts
    // at (200 − 39) / 2 = 80.5, and y = (37 − 7) / 2 = 15.
    EXPECT_EQ(dots->indicatorRect(0), Rect::make((200 - 39) / 2.0, 15, 7, 7));
    EXPECT_DOUBLE_EQ(dots->indicatorRect(2).maxX(), (200 + 39) / 2.0);

    int changes = 0;
    dots->addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
    // A tap right of the middle moves one page forward and a tap left of it moves one back. The
    // third tap is already at the last page and sends no change.
    dots->simulateTapAt({150, 18});
    dots->simulateTapAt({150, 18});
    dots->simulateTapAt({150, 18});
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(changes, 2) << "no change past the last page";
    dots->simulateTapAt({20, 18});
    EXPECT_EQ(dots->currentPage(), 1);
    // Dropping to one page pulls the current page back to 0.
    dots->setNumberOfPages(1);
    EXPECT_EQ(dots->currentPage(), 0);

    // The current dot in its own colour.
    auto root = View::create(Rect::make(0, 0, 200, 37));
    root->addSubview(dots);
    dots->setNumberOfPages(3);
    dots->setCurrentPage(1);
    dots->setPageIndicatorTintColor(Color::hex(0xCCCCCC));
    dots->setCurrentPageIndicatorTintColor(Color::hex(0xF64141));
    const auto image = picture(*root);
    ASSERT_NE(image, nullptr);
    const Point current = dots->indicatorRect(1).center(), other = dots->indicatorRect(2).center();
    // The current dot's green channel matches the current-page tint, and the other dot's green
    // matches the grey tint, 0xCC / 255 = 0.8.
    EXPECT_NEAR(image->colorAt(int(current.x), int(current.y)).g, 65 / 255.0, 0.05);
    EXPECT_NEAR(image->colorAt(int(other.x), int(other.y)).g, 0.8, 0.05);
}

TEST_F(ControlsTest, SwitchFlipsOnATapAndKeepsItsSize) {
    auto toggle = Switch::create(Rect::make(10, 20, 100, 100));
    // The switch keeps the origin it is given but always takes the 51×31 size.
    EXPECT_EQ(toggle->frame(), Rect::make(10, 20, 51, 31));
    toggle->setFrame(Rect::make(5, 5, 10, 10));
    EXPECT_EQ(toggle->frame(), Rect::make(5, 5, 51, 31));

    int changes = 0;
    // A change to off adds 10 and a change to on adds 1, so 11 means one event of each, in that
    // order.
    toggle->addTarget([&](Control& c) { changes += static_cast<Switch&>(c).isOn() ? 1 : 10; },
                      ControlEventValueChanged);
    toggle->setOn(true);
    EXPECT_EQ(changes, 0) << "code changes send nothing";
    toggle->simulateTap();
    EXPECT_FALSE(toggle->isOn());
    toggle->simulateTap();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, 11);
    toggle->setEnabled(false);
    // A disabled switch ignores the tap and keeps its value.
    toggle->simulateTap();
    EXPECT_TRUE(toggle->isOn());
    advance(Switch::kAnimationDuration);  // the knob's slide

    auto root = View::create(Rect::make(0, 0, 61, 41));
    root->setBackgroundColor(Color::white());
    root->addSubview(toggle);
    toggle->setOnTintColor(Color::hex(0xF64141));
    const auto on = picture(*root);
    ASSERT_NE(on, nullptr);
    const Rect knob = toggle->thumbRect();
    // The pixel is offset by the switch's 5, 5 origin in root. Left of the knob, the track shows
    // the on tint.
    EXPECT_NEAR(on->colorAt(5 + 8, 5 + 15).g, 65 / 255.0, 0.05) << "the track left of the knob";
    EXPECT_GT(on->colorAt(int(5 + knob.midX()), int(5 + knob.midY())).g, 0.95) << "white knob on the right";
    EXPECT_GT(knob.midX(), 51 / 2.0);
    toggle->setOn(false);
    const auto off = picture(*root);
    EXPECT_GT(off->colorAt(5 + 40, 5 + 15).g, 0.95) << "white track while off";
}

// An animated change (setOn(on, true), a tap) slides the knob over the switch's time,
// drawn on its way, while the fill fades in or out; the value is the new one at once.
TEST_F(ControlsTest, AnAnimatedSwitchSlidesItsKnob) {
    auto root = View::create(Rect::make(0, 0, 61, 41));
    root->setBackgroundColor(Color::white());
    auto toggle = Switch::create(Rect::make(5, 5, 0, 0));
    root->addSubview(toggle);
    const Rect off = toggle->thumbRect();
    // The value changes at once, while the knob that is drawn starts from its old place.
    toggle->setOn(true, true);
    EXPECT_TRUE(toggle->isOn());
    const Rect on = toggle->thumbRect();
    EXPECT_EQ(toggle->shownThumbRect(), off) << "the slide starts where the knob was";

    advance(Switch::kAnimationDuration / 2);
    const Rect mid = toggle->shownThumbRect();
    // Halfway through, the knob drawn is more than 5 points away from both ends.
    EXPECT_GT(mid.x(), off.x() + 5);
    EXPECT_LT(mid.x(), on.x() - 5);
    const auto shown = picture(*root);
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->colorAt(int(5 + mid.midX()), int(5 + mid.midY())).r, 0.95) << "the knob drawn mid-way";
    const double left = (off.minX() + mid.minX()) / 2;  // where the knob was, uncovered now
    // Where the knob was, the on fill is already coming in, so the white is gone.
    EXPECT_LT(shown->colorAt(int(5 + left), int(5 + mid.midY())).r, 0.9) << "the fill coming in behind it";

    advance(Switch::kAnimationDuration / 2);
    EXPECT_EQ(toggle->shownThumbRect(), on);
    toggle->simulateTap();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(toggle->shownThumbRect(), on) << "a tap slides it as well";
    advance(Switch::kAnimationDuration / 2);
    EXPECT_GT(toggle->shownThumbRect().x(), off.x() + 5);
    advance(Switch::kAnimationDuration / 2);
    EXPECT_EQ(toggle->shownThumbRect(), off);
    // Without animation, the knob that is drawn jumps to its place at once.
    toggle->setOn(true);
    EXPECT_EQ(toggle->shownThumbRect(), on) << "unanimated: at once";
}

TEST_F(ControlsTest, ProgressAndActivity) {
    auto bar = ProgressView::create(Rect::make(0, 0, 200, 2));
    const struct {
        double in, out;
    } cases[] = {{0.25, 0.25}, {-1, 0}, {3, 1}, {NAN, 0}, {INFINITY, 1}};
    for (const auto& c : cases) {
        bar->setProgress(c.in);
        EXPECT_EQ(bar->progress(), c.out) << c.in;
    }
    bar->setProgress(0.25);
    // The filled part is progress × width: 0.25 × 200 = 50.
    EXPECT_EQ(bar->progressRect(), Rect::make(0, 0, 50, 2));

    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
    EXPECT_EQ(spinner->frame().size, (Size{20, 20}));
    // The gray spinner is 20×20 and hides while stopped, until hidesWhenStopped is turned off.
    EXPECT_TRUE(spinner->isHidden()) << "stopped";
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setHidesWhenStopped(true);
    // Turning hidesWhenStopped back on while stopped hides the spinner at once.
    EXPECT_TRUE(spinner->isHidden());
}

TEST(Pasteboard, KeepsTheLastText) {
    auto& board = Pasteboard::general();
    board.clear();
    EXPECT_EQ(board.string(), std::nullopt);
    const auto before = board.changeCount();
    board.setString("138 0013 8000");
    // An empty string is stored as a value, unlike clear(), which leaves no string at all.
    board.setString("");
    EXPECT_EQ(board.string(), "");
    // Each set counts once, even when the text does not change anything visible.
    EXPECT_EQ(board.changeCount(), before + 2);
    // The general pasteboard is shared, so it is emptied again for later tests.
    board.clear();
}

TEST_F(ControlsTest, EditMenuOverAViewRunsTheChosenItem) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto row = View::create(Rect::make(0, 200, 320, 44));
    window->addSubview(row);
    int copies = 0, pastes = 0;
    auto& menu = EditMenu::shared();
    menu.setMenuItems({EditMenu::copyItem([&]() { ++copies; }), EditMenu::pasteItem([&]() { ++pastes; })});
    // The target rect is given in row's coordinates: 100 to 220 has its middle at 160.
    menu.setTargetRect(Rect::make(100, 0, 120, 44), row);
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.itemTitles(), (std::vector<std::string>{"Copy", "Paste"}));
    const Rect bubble = *menu.menuFrame();
    EXPECT_LT(bubble.maxY(), 200) << "above the row";
    EXPECT_NEAR(bubble.midX(), 160, 0.5);

    EXPECT_TRUE(menu.simulateTapItem("Copy"));
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(menu.isMenuVisible());
    // Once the menu is hidden, its items cannot be performed.
    EXPECT_FALSE(menu.performItem("Paste")) << "hidden";

    // No room above: below the target. A tap elsewhere closes it and reaches the view below.
    auto top = View::create(Rect::make(0, 0, 320, 30));
    window->addSubview(top);
    menu.setMenuItems({EditMenu::copyItem([&]() { ++copies; })});
    menu.setTargetRect(top->bounds(), top);
    menu.setMenuVisible(true);
    // The target touches the top of the window, so the bubble goes below it, under y = 30.
    EXPECT_GT(menu.menuFrame()->y(), 30);
    int taps = 0;
    struct Counting : View {
        using View::View;
        int* taps = nullptr;
        void touchesEnded(const Touch&) override { ++*taps; }
    };
    auto below = View::make<Counting>(Rect::make(0, 400, 320, 80));
    below->taps = &taps;
    // The view is inserted below row, so that hit-testing through the window reaches it for the
    // tap.
    window->insertSubviewBelow(below, row);
    below->simulateTap();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(copies, 1);
    // Runs the pending work that takes the closed menu off the window, before the subviews are
    // checked.
    fnd::RunLoop::main().runPending();
    for (const auto& sub : window->subviews()) EXPECT_FALSE(sub->isHidden()) << "the closed menu left the window";
}

TEST_F(ControlsTest, LoadBarFadesOutAtTheEndAndStartsFromZeroOnTheNextLoad) {
    auto root = View::create(Rect::make(0, 0, 200, 10));
    root->setBackgroundColor(Color::white());
    auto bar = ProgressView::create(Rect::make(0, 0, 200, 3));
    root->addSubview(bar);
    // Reads one pixel on the bar's row. A red value under 0.5 on the white root means the bar's
    // fill is drawn there.
    const auto blueAt = [&](int x) { return picture(*root)->colorAt(x, 1).r < 0.5; };

    bar->setProgress(0.1, true);
    bar->setProgress(0.6, true);
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_TRUE(blueAt(100));
    // At 0.6, the fill ends at 120, so it covers 100 but not 150.
    EXPECT_FALSE(blueAt(150));

    bar->setProgress(1, true);  // loaded: shown full, then faded out
    // alpha already reads 0 while the full bar is still drawn, since the fade waits kFadeDelay and
    // then runs for kFadeDuration.
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_TRUE(blueAt(190));
    advance(ProgressView::kFadeDelay + ProgressView::kFadeDuration);
    EXPECT_FALSE(blueAt(100)) << "the bar stays after the load";
    bar->setProgress(1, true);  // the engine may tell the end twice
    // A second end keeps the bar faded out.
    EXPECT_EQ(bar->alpha(), 0);

    bar->setProgress(0.1, true);  // the next load
    EXPECT_EQ(bar->alpha(), 1);
    // The next load shows the bar again at 0.1 × 200 = 20 wide, starting from zero rather than
    // animating down from full.
    EXPECT_EQ(bar->progressRect(), Rect::make(0, 0, 20, 3)) << "not from the full width";
    EXPECT_TRUE(blueAt(10));
    EXPECT_FALSE(blueAt(100));
}

}  // namespace
