/*
 * Checks how a view's Constraints rules turn into a frame when its superview lays out. Each test
 * adds views to one 375×667 parent through add() and then calls layoutIfNeeded() on the parent.
 * One test instead lets the main run loop perform a pending layout. The expected frames follow
 * from the parent's size, the rules, sibling frames and, on an open axis, the view's intrinsic
 * size or its current frame.
 */
#include "platform/ui/Constraints.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include "support/VirtualClock.h"

namespace {

using namespace ui;

class ConstraintTest : public kvntest::VirtualClockTest {
protected:
    std::shared_ptr<View> parent = View::create(Rect::make(0, 0, 375, 667));
    // Creates a view with the given frame and adds it to the shared parent, so sibling rules
    // between the views can be resolved.
    std::shared_ptr<View> add(Rect frame = {}) {
        auto v = View::create(frame);
        parent->addSubview(v);
        return v;
    }
};

TEST_F(ConstraintTest, SuperviewRulesGiveFrames) {
    const struct {
        const char* name;
        std::function<void(Constraints&)> rules;
        Rect expected;
    } cases[] = {
        {"edges", [](Constraints& c) { c.edges({64, 10, 49, 20}); }, Rect::make(10, 64, 345, 554)},
        {"left top size", [](Constraints& c) { c.left(15).top(20).size({100, 44}); }, Rect::make(15, 20, 100, 44)},
        {"right bottom", [](Constraints& c) { c.right(15).bottom(10).size({100, 44}); }, Rect::make(260, 613, 100, 44)},
        {"centred", [](Constraints& c) { c.center().size({75, 67}); }, Rect::make(150, 300, 75, 67)},
        {"centre offset", [](Constraints& c) { c.centerX(10).centerY(-10).size({75, 67}); }, Rect::make(160, 290, 75, 67)},
        {"left and centre", [](Constraints& c) { c.left(87.5).centerX().top(0).height(1); }, Rect::make(87.5, 0, 200, 1)},
        {"half width", [](Constraints& c) { c.widthEqualTo(nullptr, 0.5).left(0).top(0).height(10); },
         Rect::make(0, 0, 187.5, 10)},
        // An open axis keeps the current position and size.
        {"only top", [](Constraints& c) { c.top(5); }, Rect::make(7, 5, 30, 40)},
    };
    for (const auto& c : cases) {
        // Each case starts from the same 7, 8, 30×40 frame and removes the view afterwards, so no
        // rules carry over between cases.
        auto v = add(Rect::make(7, 8, 30, 40));
        c.rules(v->constraints());
        parent->layoutIfNeeded();
        EXPECT_EQ(v->frame(), c.expected) << c.name;
        v->removeFromSuperview();
    }
}

TEST_F(ConstraintTest, SiblingsResolveFirstWhateverTheOrder) {
    // `detail` is added before the views it hangs from.
    auto detail = add(), title = add(), icon = add();
    // title rightOf icon with 10: x = 15 + 40 + 10 = 65, and right 15 gives width 375 − 15 − 65 =
    // 295. detail below title with 8: y = 64 + 18 + 8 = 90.
    detail->constraints().below(title, 8).rightOf(icon, 10).right(15).height(20);
    title->constraints().top(64).rightOf(icon, 10).right(15).height(18);
    icon->constraints().left(15).top(70).size({40, 40});
    parent->layoutIfNeeded();
    EXPECT_EQ(icon->frame(), Rect::make(15, 70, 40, 40));
    EXPECT_EQ(title->frame(), Rect::make(65, 64, 295, 18));
    EXPECT_EQ(detail->frame(), Rect::make(65, 90, 295, 20));

    auto footer = add();
    // above icon with 4 gives y = 70 − 4 − 10 = 56. leftOf title with 0 gives x = 65 − 10 = 55.
    footer->constraints().above(icon, 4).leftOf(title, 0).height(10).width(10);
    parent->layoutIfNeeded();
    EXPECT_EQ(footer->frame(), Rect::make(55, 56, 10, 10));
}

TEST_F(ConstraintTest, RulesResolveAgainWhenTheSuperviewResizes) {
    auto bar = add();
    bar->constraints().left(0).right(0).bottom(0).height(49);
    parent->layoutIfNeeded();
    // The bar sits at y = 667 − 49 = 618 and, after the resize, at 480 − 49 = 431. The rules are
    // kept and are resolved against the new size.
    EXPECT_EQ(bar->frame(), Rect::make(0, 618, 375, 49));
    parent->setFrame(Rect::make(0, 0, 320, 480));
    parent->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), Rect::make(0, 431, 320, 49));

    // Setting a rule again replaces it; the change lays out on the next turn.
    bar->constraints().height(69);
    // No explicit layout call is made here: runPending performs the layout that the changed rule
    // scheduled. The new y is 480 − 69 = 411.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(bar->frame(), Rect::make(0, 411, 320, 69));
}

TEST_F(ConstraintTest, IntrinsicSizeFillsAnOpenAxisAndBrokenRulesAreHarmless) {
    struct Sized : View {
        using View::View;
        std::optional<Size> intrinsicContentSize() const override { return Size{80, 21}; }
    };
    auto label = View::make<Sized>();
    parent->addSubview(label);
    // Neither size nor height is set, so the 80×21 intrinsic size fills in, and centerY gives y =
    // (667 − 21) / 2 = 323.
    label->constraints().left(15).centerY();
    parent->layoutIfNeeded();
    EXPECT_EQ(label->frame(), Rect::make(15, 323, 80, 21));

    // A sibling that went away, a view from elsewhere, a cycle: no crash, rules are skipped.
    auto a = add(Rect::make(1, 2, 3, 4)), b = add(Rect::make(5, 6, 7, 8));
    auto stranger = View::create(Rect::make(0, 0, 50, 50));
    {
        auto gone = add();
        a->constraints().below(gone, 5);
        gone->removeFromSuperview();
    }
    // stranger was never added to the parent, and the rule on b together with the rule on a below
    // form a cycle.
    b->constraints().rightOf(stranger, 5).below(a, 1);
    a->constraints().rightOf(b, 1);
    parent->layoutIfNeeded();
    // Only the sizes are checked, since the broken rules are skipped and each view keeps the size
    // it was created with.
    EXPECT_EQ(a->frame().size, (Size{3, 4}));
    EXPECT_EQ(b->frame().size, (Size{7, 8}));
}

}  // namespace
