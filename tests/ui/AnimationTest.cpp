// What a person sees while an animation runs: the model takes the final values at
// once, the window is drawn from the views' presentation, which moves on the
// animation's curve over its duration.

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/VirtualClock.h"

namespace {

using namespace ui;

// Times on the clock are seconds since 1970 in doubles: a step of the virtual clock
// lands within a fraction of a microsecond of where it is aimed.
constexpr double kPoints = 1e-3;

::testing::AssertionResult near(const Rect& got, const Rect& want) {
    // Checks each of the four values on its own within kPoints, so drift of a fraction of a
    // microsecond on the virtual clock still passes. On failure the message gives the rectangle
    // that was got.
    if (std::abs(got.x() - want.x()) <= kPoints && std::abs(got.y() - want.y()) <= kPoints &&
        std::abs(got.width() - want.width()) <= kPoints && std::abs(got.height() - want.height()) <= kPoints)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x() << ", " << got.y() << ", " << got.width() << ", "
                                         << got.height() << ")";
}

// Each test gets a fresh 200 by 300 white key window. advance() comes from the virtual-clock base
// and moves the time that presentations are computed from.
class AnimationTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        // Resetting the keyboard first lets the keyboard test expect no presentation frame at its
        // start.
        Keyboard::reset();
        window = Window::create(Rect::make(0, 0, 200, 300));
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    // The window drawn as it is shown now, read back at a point.
    Color shownAt(Point point) {
        const auto picture = Image::fromData(render(*window, 1));
        // A failed render returns clear, which no check expects, so a failure to draw shows up as
        // a failed colour comparison.
        if (!picture) return Color::clear();
        // Point coordinates truncate to whole pixels, which matches at scale 1.
        return picture->colorAt(static_cast<int>(point.x), static_cast<int>(point.y));
    }
    std::shared_ptr<Window> window;
};

// The failure toast of the activation form: a black box at 0.8 put on the window and
// faded to 0.01 over 2 s in the same turn.
TEST_F(AnimationTest, AFadingToastIsDrawnFadingWhileItsModelIsFinalAtOnce) {
    auto box = View::create(Rect::make(50, 150, 100, 50));
    box->setBackgroundColor(Color::black());
    box->setAlpha(0.8);
    window->addSubview(box);
    bool removed = false;
    // Duration 2 s with no delay. The completion removes the box and sets removed, which is
    // checked once 2 s have passed.
    Animation::animate(2, 0, [box] { box->setAlpha(0.01); }, [&, box](bool) {
        box->removeFromSuperview();
        removed = true;
    });

    EXPECT_DOUBLE_EQ(box->alpha(), 0.01) << "the model is final at once";
    EXPECT_DOUBLE_EQ(box->presentation().alpha, 0.8);
    EXPECT_TRUE(Animation::isAnimating());
    // Black at the presentation's 0.8 over white gives red 1 − 0.8 = 0.2, not the 0.99 the model's
    // alpha would give.
    EXPECT_NEAR(shownAt({100, 175}).r, 0.2, 0.01);

    advance(1);
    // At 1 s of 2 the ease in-out curve is at one half: 0.8 + (0.01 − 0.8) × 0.5 = 0.405.
    EXPECT_NEAR(box->presentation().alpha, 0.405, 1e-4) << "mid-way on the ease in-out curve";
    EXPECT_NEAR(shownAt({100, 175}).r, 1 - 0.405, 0.01) << "the window is drawn mid-fade";
    EXPECT_TRUE(Animation::isAnimating());
    {
        // While this guard lives, drawing uses the model's final values, so red is 1 − 0.01 =
        // 0.99. After the closing brace, drawing goes back to the presentation.
        const Animation::FinalValuesShown settled;  // the tour's pictures
        EXPECT_NEAR(shownAt({100, 175}).r, 1 - 0.01, 0.01);
    }

    // At 1.5 s the fade is not yet over: alpha lies strictly between the final 0.01 and 0.2.
    advance(0.5);
    EXPECT_LT(box->presentation().alpha, 0.2);
    EXPECT_GT(box->presentation().alpha, 0.01);

    advance(0.5);
    // At 2 s the completion has run.
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Animation::isAnimating());
    // The box is gone, so the sample reads the white background.
    EXPECT_NEAR(shownAt({100, 175}).r, 1, 0.01);
}

// A view made, put on the window and animated in one turn, in either order, is
// shown moving from where it was put.
TEST_F(AnimationTest, AViewAddedAndAnimatedInTheSameTurnMovesFromItsFirstFrame) {
    // Both orders run through the same checks.
    for (bool addFirst : {true, false}) {
        SCOPED_TRACE(addFirst ? "added, then animated" : "animated, then added");
        auto view = View::create(Rect::make(0, 0, 40, 40));
        view->setBackgroundColor(Color::red());
        if (addFirst) window->addSubview(view);
        // Moves from (0, 0, 40, 40) to (100, 200, 80, 40) over 0.4 s.
        View::animate(0.4, [view] { view->setFrame(Rect::make(100, 200, 80, 40)); });
        if (!addFirst) window->addSubview(view);

        EXPECT_EQ(view->frame(), Rect::make(100, 200, 80, 40));
        EXPECT_EQ(view->presentation().frame(), Rect::make(0, 0, 40, 40));
        advance(0.2);
        // At half time every value is halfway: x 0→100 gives 50, y 0→200 gives 100, width 40→80
        // gives 60. Linear and ease in-out both give one half at half time.
        EXPECT_TRUE(near(view->presentation().frame(), Rect::make(50, 100, 60, 40)));
        // (60, 110) lies inside the moving frame spanning 50..110 by 100..140, while (120, 220)
        // lies only inside the final frame spanning 100..180 by 200..240.
        EXPECT_EQ(shownAt({60, 110}), Color::red());
        EXPECT_EQ(shownAt({120, 220}), Color::white()) << "drawn at its final place too soon";
        advance(0.2);
        EXPECT_EQ(view->presentation().frame(), view->frame());
        EXPECT_EQ(shownAt({120, 220}), Color::red());
        // Removed so the next pass starts with nothing drawn at these points.
        view->removeFromSuperview();
    }
}

TEST_F(AnimationTest, EveryAnimatedValueMovesOnItsCurve) {
    auto view = View::create(Rect::make(0, 0, 100, 100));
    window->addSubview(view);
    view->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    const struct {
        int curve;
        // Four curves have exact midway values; the keyboard's 0.8 is only a lower bound.
        double midway;   // how far along the values are at half the duration
    } curves[] = {{AnimationCurveLinear, 0.5}, {AnimationCurveEaseInOut, 0.5}, {AnimationCurveEaseIn, 0.3153},
                  {AnimationCurveEaseOut, 0.6847}, {AnimationCurveKeyboard, 0.8}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.curve);
        // Each reset is made outside an animation, so it shows at once and every curve starts from
        // the same values.
        view->setBounds(Rect::make(0, 0, 100, 100));
        view->setTransform(AffineTransform::identity());
        view->setBackgroundColor(Color::rgba(1, 0, 0, 1));
        // The second option is false, so each animation starts from the model's values rather than
        // from what is shown.
        Animation::animate(1, 0, AnimationOptions{c.curve, false}, [view] {
            view->setBounds(Rect::make(20, 0, 200, 100));
            view->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
            view->setBackgroundColor(Color::rgba(0, 0, 1, 1));
        });
        advance(0.5);
        const auto shown = view->presentation();
        // k is read from the width running 100→200; every other animated value must match this
        // same fraction.
        const double k = (shown.size.width - 100) / 100;
        if (c.curve == AnimationCurveKeyboard)
            EXPECT_GT(k, c.midway) << "the keyboard's curve is most of the way by half time";
        else
            EXPECT_NEAR(k, c.midway, kPoints);
        EXPECT_NEAR(shown.boundsOrigin.x, 20 * k, 1e-9);
        // The angle moves in step with k from 0 to π/2, and the first column keeps length 1.
        // Blending the matrix entries one by one would instead give length about 0.707 at half
        // time.
        EXPECT_NEAR(shown.transform.angle(), std::numbers::pi / 2 * k, 1e-9) << "turned, not squashed";
        EXPECT_NEAR(std::hypot(shown.transform.a, shown.transform.b), 1, 1e-9);
        // Red falls from 1 and blue rises from 0 by the same k.
        EXPECT_NEAR(shown.backgroundColor.r, 1 - k, 1e-9);
        EXPECT_NEAR(shown.backgroundColor.b, k, 1e-9);
        advance(0.5);
        // After the full second the presentation equals the model: final centre, size 200 by 100,
        // bounds origin (20, 0), final transform, alpha 1 and blue.
        EXPECT_EQ(view->presentation(), (View::Presentation{view->center(), {200, 100}, {20, 0},
                                                            view->transform(), 1, Color::rgba(0, 0, 1, 1)}));
    }
}

TEST_F(AnimationTest, DelaysSpringsAndChangesOutsideAnAnimation) {
    auto view = View::create(Rect::make(0, 0, 100, 100));
    window->addSubview(view);

    // The delay shows the old value.
    Animation::animate(1, 0.5, [view] { view->setAlpha(0); });
    // At 0.4 s the 0.5 s delay has not passed, so alpha still shows 1 while the animation counts
    // as running.
    advance(0.4);
    EXPECT_DOUBLE_EQ(view->presentation().alpha, 1);
    EXPECT_TRUE(Animation::isAnimating());
    advance(0.6);
    // At 1.0 s the 1 s fade is half done, and 1 → 0 gives 0.5.
    EXPECT_NEAR(view->presentation().alpha, 0.5, kPoints);

    // A change outside an animation is shown at once and ends that value's animation only.
    View::animate(1, [view] {
        view->setAlpha(1);
        view->setCenter({100, 100});
    });
    // At 0.5 s the centre is halfway from 50 to 100.
    advance(0.5);
    view->setAlpha(0.3);
    EXPECT_DOUBLE_EQ(view->presentation().alpha, 0.3);
    // Setting alpha outside the animation shows 0.3 at once, yet the centre keeps animating at 75.
    EXPECT_NEAR(view->presentation().center.x, 75, kPoints);
    // Lets the centre animation end before the spring starts.
    advance(0.5);

    // A spring passes its end on the way and settles there.
    Animation::animateWithSpring(0.3, 0, 0.5, 10, [view] { view->setCenter({200, 100}); });
    double furthest = 0;
    for (int step = 0; step < 30; ++step) {
        advance(0.01);
        furthest = std::max(furthest, view->presentation().center.x);
    }
    EXPECT_GT(furthest, 200);
    // It settles exactly on 200 and stops animating.
    EXPECT_EQ(view->presentation().center, (Point{200, 100}));
    EXPECT_FALSE(Animation::isAnimating());
}

TEST_F(AnimationTest, BeginFromCurrentStateStartsFromWhatIsShown) {
    for (bool fromShown : {false, true}) {
        SCOPED_TRACE(fromShown ? "from what is shown" : "from the last final value");
        auto view = View::create(Rect::make(0, 0, 100, 100));
        window->addSubview(view);
        View::animate(1, [view] { view->setCenter({150, 50}); });
        advance(0.5);
        // Halfway through the first 1 s move, 50→150 gives 100.
        ASSERT_NEAR(view->presentation().center.x, 100, kPoints);
        // fromShown is passed as the begin-from-current-state option of a linear 1 s move.
        Animation::animate(1, 0, AnimationOptions{AnimationCurveLinear, fromShown},
                           [view] { view->setCenter({50, 50}); });
        // With the option the new move starts at the shown 100; without it, at the model's
        // previous final 150.
        EXPECT_NEAR(view->presentation().center.x, fromShown ? 100 : 150, kPoints);
        advance(0.5);
        // Linear at half time: 100→50 gives 75 and 150→50 gives 100.
        EXPECT_NEAR(view->presentation().center.x, fromShown ? 75 : 100, kPoints);
        advance(0.5);
        EXPECT_EQ(view->presentation().center, view->center());
        view->removeFromSuperview();
    }
}

TEST_F(AnimationTest, PushAndPopSlideTheScreensWhileTheFramesAreFinal) {
    auto root = ViewController::create();
    root->view()->setBackgroundColor(Color::red());
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    auto next = ViewController::create();
    next->view()->setBackgroundColor(Color::blue());
    const double width = window->bounds().width();
    // While a screen is pushed, the screen beneath shifts left by this fraction of the width.
    const double aside = -width * NavigationController::kInteractivePopParallax;

    nav->pushViewController(next, true);
    EXPECT_EQ(next->view()->frame(), nav->view()->bounds()) << "the frame is final at once";
    // The pushed screen starts drawn at x = width, just off the right edge.
    EXPECT_EQ(next->view()->presentation().frame().x(), width);
    advance(Animation::kTransitionDuration / 2);
    // At half the transition both screens are halfway: the new one at width / 2 and the root at
    // aside / 2.
    EXPECT_NEAR(next->view()->presentation().frame().x(), width / 2, kPoints);
    EXPECT_NEAR(root->view()->presentation().frame().x(), aside / 2, kPoints);
    // Just left of the middle only the root's red shows; just right of it, the pushed screen's
    // blue.
    EXPECT_EQ(shownAt({width / 2 - 10, 150}), Color::red());
    EXPECT_EQ(shownAt({width / 2 + 10, 150}), Color::blue());
    advance(Animation::kTransitionDuration / 2);
    EXPECT_EQ(next->view()->presentation().frame().x(), 0);
    EXPECT_FALSE(Animation::isAnimating());
    EXPECT_EQ(shownAt({10, 150}), Color::blue());

    // The pop runs the same positions in reverse.
    nav->popViewController(true);
    advance(Animation::kTransitionDuration / 2);
    EXPECT_NEAR(next->view()->presentation().frame().x(), width / 2, kPoints);
    EXPECT_NEAR(root->view()->presentation().frame().x(), aside / 2, kPoints);
    EXPECT_EQ(shownAt({width / 2 + 10, 150}), Color::blue());
    advance(Animation::kTransitionDuration / 2);
    // After the pop the root's red fills the window again.
    EXPECT_EQ(shownAt({width - 10, 150}), Color::red());

    // A pop straight after a push turns the screens round from where they are shown.
    nav->pushViewController(next, true);
    advance(Animation::kTransitionDuration / 2);
    // Popped at half push, it turns round from the shown positions, so they equal the half-push
    // values at once.
    nav->popViewController(true);
    EXPECT_NEAR(next->view()->presentation().frame().x(), width / 2, kPoints);
    EXPECT_NEAR(root->view()->presentation().frame().x(), aside / 2, kPoints);
}

TEST_F(AnimationTest, APresentedScreenComesUpFromTheBottomAndGoesDown) {
    auto root = ViewController::create();
    window->setRootViewController(root);
    auto modal = ViewController::create();
    const double height = window->bounds().height();
    root->presentViewController(modal, true);
    // The model frame is final at once, while the drawn frame rises from below.
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    advance(Animation::kTransitionDuration / 2);
    // At half time it is drawn halfway down: y is half the height.
    EXPECT_NEAR(modal->view()->presentation().frame().y(), height / 2, kPoints);
    advance(Animation::kTransitionDuration / 2);
    EXPECT_EQ(modal->view()->presentation().frame().y(), 0);
    modal->dismissViewController(true);
    advance(Animation::kTransitionDuration / 2);
    // Dismissal slides it back down through the same halfway point.
    EXPECT_NEAR(modal->view()->presentation().frame().y(), height / 2, kPoints);
}

TEST_F(AnimationTest, TheKeyboardSlidesUpAndDown) {
    const double up = Keyboard::shownFrame().y(), down = Keyboard::hiddenFrame().y();
    // While the keyboard is hidden and not moving it has no presentation frame.
    EXPECT_FALSE(Keyboard::presentationFrame());
    Keyboard::inputDidBegin();
    // The rise starts from the hidden frame's y.
    EXPECT_EQ(Keyboard::presentationFrame()->y(), down);
    EXPECT_TRUE(Animation::isAnimating());
    advance(Keyboard::kAnimationDuration / 2);
    const double halfway = Keyboard::presentationFrame()->y();
    EXPECT_LT(halfway, down);
    EXPECT_GT(halfway, up);
    Keyboard::inputDidEnd();  // lowered on its way up: down from where it is shown
    // The lowering starts at the halfway y already shown, with no jump.
    EXPECT_EQ(Keyboard::presentationFrame()->y(), halfway);
    advance(Keyboard::kAnimationDuration);
    // A full duration later it is down and reports no frame again.
    EXPECT_FALSE(Keyboard::presentationFrame());
    EXPECT_FALSE(Animation::isAnimating());
}

}  // namespace
