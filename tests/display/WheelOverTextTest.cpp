// The wheel over a text view scrolls its text, as a finger's drag does.

#include "platform/display/PointerInput.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// The VirtualClockTest base supplies advance(), which moves the test's clock forward without real
// waiting.
class WheelOverText : public kvntest::VirtualClockTest {};

TEST_F(WheelOverText, ScrollsATextHigherThanItsViewAndStopsAtItsEnds) {
    auto window = ui::Window::create(ui::Rect::make(0, 0, 375, 667));
    window->makeKeyAndVisible();
    auto view = ui::TextView::create(ui::Rect::make(0, 100, 200, 60));
    view->setFont(ui::Font::system(16));
    window->addSubview(view);
    view->setText("1\n2\n3\n4\n5\n6\n7\n8");
    window->layoutIfNeeded();
    // most is the content height minus the view's 60-point height, which is the largest offset the
    // view can reach.
    const double most = view->sizeThatFits(ui::Size{}).height - 60;
    // With more than 60 points to scroll, the first 30-point wheel step lands exactly at 30 and is
    // not clamped.
    ASSERT_GT(most, 60);

    display::PointerInput pointer;
    pointer.wheel(*window, {100, 130}, {0, 30});
    EXPECT_EQ(view->contentOffset().y, 30);
    // A 1000-point delta overshoots the end, so the offset is clamped to most.
    pointer.wheel(*window, {100, 130}, {0, 1000});
    EXPECT_EQ(view->contentOffset().y, most) << "down to the text's end, no further";
    // Letting more than kWheelRest pass ends the wheel's drag and shows the offset holds once
    // dragging stops.
    advance(display::PointerInput::kWheelRest + 0.1);
    EXPECT_FALSE(view->isDragging()) << "the wheel rested";
    EXPECT_EQ(view->contentOffset().y, most);
    pointer.wheel(*window, {100, 130}, {0, -1000});
    EXPECT_EQ(view->contentOffset().y, 0);
    // Resting again makes the next wheel movement start a new gesture.
    advance(display::PointerInput::kWheelRest + 0.1);

    // A text that fits has nothing to scroll: the wheel leaves it.
    view->setText("1");
    // A single line is no taller than the view, so there is no range to scroll and the offset
    // stays 0.
    pointer.wheel(*window, {100, 130}, {0, 30});
    EXPECT_EQ(view->contentOffset().y, 0);
}

}  // namespace
