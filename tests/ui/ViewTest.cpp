#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/VirtualClock.h"

namespace {

using namespace ui;

class ViewTest : public kvntest::VirtualClockTest {};

std::vector<View*> order(const View& v) {
    std::vector<View*> out;
    for (auto& s : v.subviews()) out.push_back(s.get());
    return out;
}

TEST_F(ViewTest, FrameBoundsAndCentreAgree) {
    auto v = View::create(Rect::make(10, 20, 100, 50));
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), Rect::make(0, 0, 100, 50));
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), Rect::make(-50, -25, 100, 50));
    v->setBounds(Rect::make(5, 5, 20, 10));  // keeps the centre
    EXPECT_EQ(v->frame(), Rect::make(-10, -5, 20, 10));
    v->setTransformAngle(std::numbers::pi / 2);
    EXPECT_EQ(v->frame(), Rect::make(-10, -5, 20, 10));  // the transform does not move the frame
}

// Work notes the part of the window it changes only for a view that keeps its changes
// within and is shown plainly: in a window, not turned or scaled on its way up.
TEST_F(ViewTest, ChangesAreNotedWithinAViewOnlyWhenItKeepsThemThereOnScreen) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    auto holder = View::create(Rect::make(10, 20, 300, 400));
    auto banner = View::create(Rect::make(5, 30, 200, 100));
    holder->addSubview(banner);
    const auto noted = [&] {
        takeChangedParts();
        const auto before = fnd::runLoopWorkShownInPart();
        fnd::RunLoop::main().post([&] { noteChangesWithin(*banner); });
        advance(0);
        return std::make_pair(fnd::runLoopWorkShownInPart() - before, takeChangedParts());
    };
    EXPECT_EQ(noted().first, 0u) << "in no window";
    window->addSubview(holder);
    EXPECT_EQ(noted().first, 0u) << "not keeping its changes within";
    banner->setKeepsChangesWithin(true);
    EXPECT_EQ(noted(), std::make_pair(std::uint64_t{1}, std::vector<Rect>{Rect::make(15, 50, 200, 100)}));
    holder->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(noted().first, 0u) << "scaled on its way up";
    holder->setTransform(AffineTransform::identity());

    // Parts noted with no frame to take them (the display closed) stay few: past eight,
    // they are joined into one around them all.
    takeChangedParts();
    for (int i = 0; i < 9; ++i) {
        banner->setFrame(Rect::make(i, 30, 200, 100));
        noteChangesWithin(*banner);
    }
    EXPECT_EQ(takeChangedParts(), (std::vector<Rect>{Rect::make(10, 50, 208, 100)}));
}

// A view that watches its window hears each time it comes into one or leaves the last,
// through its own moves or its ancestors', and only then.
TEST_F(ViewTest, AWatcherHearsWhenItComesIntoAWindowAndWhenItLeaves) {
    auto watcher = View::create(Rect::make(0, 0, 10, 10));
    auto parent = View::create(), grandparent = View::create(), other = View::create();
    parent->addSubview(watcher);
    std::vector<bool> heard;
    watchWindow(watcher, [&heard](bool inWindow) { heard.push_back(inWindow); });
    auto window = Window::create(Rect::make(0, 0, 100, 100)), second = Window::create(Rect::make(0, 0, 100, 100));
    grandparent->addSubview(parent);   // no window yet
    window->addSubview(grandparent);   // in
    grandparent->addSubview(other);    // a move elsewhere
    second->addSubview(grandparent);   // from one window to another: still in one
    parent->removeFromSuperview();     // out with its parent
    other->addSubview(parent);         // into the second window again, by another way
    watcher->removeFromSuperview();    // out by its own move
    window->addSubview(watcher);       // in by its own move
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(ViewTest, SubviewsKeepZOrder) {
    auto root = View::create();
    auto a = View::create(), b = View::create(), c = View::create();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a);
    EXPECT_EQ(order(*root), (std::vector<View*>{c.get(), a.get(), b.get()}));
    root->bringSubviewToFront(c);
    EXPECT_EQ(order(*root), (std::vector<View*>{a.get(), b.get(), c.get()}));
    root->sendSubviewToBack(b);
    EXPECT_EQ(order(*root), (std::vector<View*>{b.get(), a.get(), c.get()}));
    root->insertSubviewAbove(b, a);  // moving within the same superview
    EXPECT_EQ(order(*root), (std::vector<View*>{a.get(), b.get(), c.get()}));
    root->addSubview(a);  // adding again brings it to the front
    EXPECT_EQ(order(*root), (std::vector<View*>{b.get(), c.get(), a.get()}));

    auto other = View::create();
    other->addSubview(a);  // moves
    EXPECT_EQ(a->superview(), other);
    EXPECT_EQ(order(*root), (std::vector<View*>{b.get(), c.get()}));
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    root->addSubview(root);  // a view is not its own subview
    c->addSubview(root);     // nor its ancestor's
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_EQ(order(*root), (std::vector<View*>{c.get()}));
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirst) {
    auto root = View::create();
    auto a = View::create(), deep = View::create(), b = View::create();
    a->addSubview(deep);
    root->addSubview(a);
    root->addSubview(b);
    deep->setTag(7);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), deep);
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperview) {
    // Superview 100×100 grows to 200×150; child at (10, 20, 30, 40).
    const struct {
        unsigned mask;
        Rect expected;
    } cases[] = {
        {AutoresizingNone, Rect::make(10, 20, 30, 40)},
        {AutoresizingFlexibleWidth, Rect::make(10, 20, 130, 40)},
        {AutoresizingFlexibleHeight, Rect::make(10, 20, 30, 90)},
        {AutoresizingFlexibleLeftMargin, Rect::make(110, 20, 30, 40)},
        {AutoresizingFlexibleTopMargin | AutoresizingFlexibleLeftMargin, Rect::make(110, 70, 30, 40)},
        {AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, Rect::make(10, 20, 130, 90)},
        // Flexible margins on both sides share the growth by their lengths: 10:60.
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin, Rect::make(10 + 100 * 10.0 / 70, 20, 30, 40)},
    };
    for (const auto& c : cases) {
        auto parent = View::create(Rect::make(0, 0, 100, 100));
        auto child = View::create(Rect::make(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect::make(0, 0, 200, 150));
        const Rect f = child->frame();
        EXPECT_NEAR(f.x(), c.expected.x(), 1e-9) << c.mask;
        EXPECT_NEAR(f.y(), c.expected.y(), 1e-9) << c.mask;
        EXPECT_NEAR(f.width(), c.expected.width(), 1e-9) << c.mask;
        EXPECT_NEAR(f.height(), c.expected.height(), 1e-9) << c.mask;
    }
    auto parent = View::create(Rect::make(0, 0, 100, 100));
    auto child = View::create(Rect::make(0, 0, 100, 100));
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect::make(0, 0, 50, 50));
    EXPECT_EQ(child->frame().width(), 100);
}

TEST_F(ViewTest, LayoutRunsOncePerTurnAndOnSizeChange) {
    struct Counting : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto v = View::make<Counting>(Rect::make(0, 0, 10, 10));
    fnd::RunLoop::main().runPending();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setNeedsLayout();
    v->setNeedsLayout();
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(v->layouts, 2);
    v->setFrame(Rect::make(5, 5, 10, 10));  // moved, same size
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(v->layouts, 2);
    v->setFrame(Rect::make(5, 5, 20, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 3);
}

TEST_F(ViewTest, HitTestingFindsTheDeepestInteractiveView) {
    auto root = View::create(Rect::make(0, 0, 300, 300));
    auto panel = View::create(Rect::make(100, 100, 100, 100));
    auto inner = View::create(Rect::make(10, 10, 20, 20));
    auto outside = View::create(Rect::make(90, 90, 50, 50));  // sticks out of the panel
    panel->addSubview(inner);
    panel->addSubview(outside);
    root->addSubview(panel);

    EXPECT_EQ(root->hitTest({115, 115}), inner);
    EXPECT_EQ(root->hitTest({150, 150}), panel);
    EXPECT_EQ(root->hitTest({195, 195}), outside);
    EXPECT_EQ(root->hitTest({220, 220}), root);  // outside the panel's bounds
    EXPECT_EQ(root->hitTest({300, 10}), nullptr);  // the maximum edge is outside

    for (auto hide : std::vector<std::function<void()>>{
             [&] { inner->setHidden(true); }, [&] { inner->setAlpha(0); },
             [&] { inner->setUserInteractionEnabled(false); }}) {
        inner->setHidden(false);
        inner->setAlpha(1);
        inner->setUserInteractionEnabled(true);
        hide();
        EXPECT_EQ(root->hitTest({115, 115}), panel);
    }

    // A content offset and a rotation move what is under the finger.
    inner->setHidden(false);
    inner->setAlpha(1);
    inner->setUserInteractionEnabled(true);
    panel->setBounds(Rect::make(0, -50, 100, 100));
    EXPECT_EQ(root->hitTest({115, 165}), inner);
    EXPECT_EQ(panel->convertPointTo({20, 20}, nullptr), (Point{120, 170}));
    EXPECT_EQ(root->convertPointTo({120, 170}, inner.get()), (Point{10, 10}));
    panel->setBounds(Rect::make(0, 50, 100, 100));  // scrolled out of the panel's bounds
    EXPECT_EQ(root->hitTest({115, 65}), root);
    panel->setBounds(Rect::make(0, 0, 100, 100));
    panel->setTransformAngle(std::numbers::pi);  // upside down: inner is near the bottom right
    EXPECT_EQ(root->hitTest({180, 180}), inner);
    const Point p = inner->convertPointTo({0, 0}, nullptr);
    EXPECT_NEAR(p.x, 190, 1e-9);
    EXPECT_NEAR(p.y, 190, 1e-9);
}

// A control that counts the events it sends.
struct Counter : Control {
    using Control::Control;
    std::vector<unsigned> events;
    void watch() {
        for (unsigned e : {ControlEventTouchDown, ControlEventTouchUpInside, ControlEventTouchUpOutside,
                           ControlEventTouchCancel})
            addTarget([this, e](Control&) { events.push_back(e); }, e);
    }
};

TEST_F(ViewTest, TapsReachTargetActions) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);  // a hidden window takes no touches
    auto control = View::make<Counter>(Rect::make(100, 100, 80, 40));
    control->watch();
    window->addSubview(control);
    int taps = 0;
    const int id = control->addTarget([&](Control& sender) {
        EXPECT_EQ(&sender, control.get());
        EXPECT_FALSE(sender.isHighlighted());
        ++taps;
    }, ControlEventTouchUpInside);

    control->simulateTap();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(control->events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside}));

    // Dragging out and lifting there is not a tap; highlight follows the finger.
    control->events.clear();
    window->sendTouch(TouchPhase::Began, {110, 110});
    EXPECT_TRUE(control->isHighlighted());
    window->sendTouch(TouchPhase::Moved, {10, 10});
    EXPECT_FALSE(control->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {10, 10});
    EXPECT_EQ(control->events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpOutside}));
    EXPECT_EQ(taps, 1);

    // A disabled control lets the touch through; a removed target stays quiet.
    control->setEnabled(false);
    EXPECT_EQ(window->hitTest({110, 110}), window);
    control->simulateTap();
    control->setEnabled(true);
    control->removeTarget(id);
    control->simulateTap();
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewTest, TapRecogniserCancelsTheViewsTouchButNotAControls) {
    struct Touchy : View {
        using View::View;
        std::vector<TouchPhase> phases;
        void touchesBegan(const Touch&) override { phases.push_back(TouchPhase::Began); }
        void touchesEnded(const Touch&) override { phases.push_back(TouchPhase::Ended); }
        void touchesCancelled(const Touch&) override { phases.push_back(TouchPhase::Cancelled); }
    };
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);  // a hidden window takes no touches
    auto card = View::make<Touchy>(Rect::make(0, 0, 320, 200));
    auto control = View::make<Counter>(Rect::make(10, 10, 50, 50));
    control->watch();
    card->addSubview(control);
    window->addSubview(card);
    int taps = 0;
    Point where;
    card->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer& r) {
        EXPECT_EQ(r.state(), GestureState::Ended);
        where = r.locationInView(card.get());
        ++taps;
    }));

    window->simulateTapAt({200, 100});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(where, (Point{200, 100}));
    EXPECT_EQ(card->phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Cancelled}));

    control->simulateTap();  // the control keeps its tap
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(control->events.back(), ControlEventTouchUpInside);

    // A finger that wanders is not a tap.
    window->sendTouch(TouchPhase::Began, {200, 100});
    window->sendTouch(TouchPhase::Moved, {240, 100});
    window->sendTouch(TouchPhase::Ended, {240, 100});
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewTest, LongPressBeginsAfterItsDurationOnTheClock) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);  // a hidden window takes no touches
    auto label = View::create(Rect::make(0, 0, 100, 40));
    window->addSubview(label);
    std::vector<GestureState> states;
    int taps = 0;
    label->addGestureRecognizer(LongPressGestureRecognizer::create([&](GestureRecognizer& r) { states.push_back(r.state()); }));
    label->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer&) { ++taps; }));

    window->sendTouch(TouchPhase::Began, {50, 20});
    advance(0.4);
    EXPECT_TRUE(states.empty());
    advance(0.2);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    window->sendTouch(TouchPhase::Ended, {50, 20});
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
    EXPECT_EQ(taps, 0);  // the long press won

    // A short press is a tap, not a long press.
    states.clear();
    window->sendTouch(TouchPhase::Began, {50, 20});
    advance(0.1);
    window->sendTouch(TouchPhase::Ended, {50, 20});
    advance(1);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewTest, AnimationSetsValuesAtOnceAndCompletesAfterItsDuration) {
    auto v = View::create(Rect::make(0, 0, 10, 10));
    std::vector<bool> done;
    View::animate(0.3, [&] { v->setAlpha(0.2); }, [&](bool finished) { done.push_back(finished); });
    EXPECT_DOUBLE_EQ(v->alpha(), 0.2);
    EXPECT_EQ(Animation::inFlight(), 1);
    advance(0.29);
    EXPECT_TRUE(done.empty());
    advance(0.02);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    EXPECT_EQ(Animation::inFlight(), 0);

    View::animate(0.2, 0.5, [] {}, [&](bool) { done.push_back(true); });
    advance(0.6);
    EXPECT_EQ(done.size(), 1u);
    advance(0.1);
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(ViewTest, FirstResponderMovesAndLeavesWithItsView) {
    struct Field : View {
        using View::View;
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto root = View::create();
    auto a = View::make<Field>(), b = View::make<Field>();
    root->addSubview(a);
    root->addSubview(b);
    EXPECT_FALSE(root->becomeFirstResponder());
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(View::currentFirstResponder(), b);
    b->removeFromSuperview();
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    a->becomeFirstResponder();
    EXPECT_TRUE(root->endEditing(false));
    EXPECT_FALSE(a->isFirstResponder());
}

}  // namespace
