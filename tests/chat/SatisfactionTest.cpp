// The rating: the star control's score from a touch, its delegate, and the rating
// screen's commit outcomes and keyboard moves.

#include "ChatScreenFixture.h"

#include "chat/CWStarRateView.h"
#include "chat/SatisfactionViewController.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

namespace {

using namespace kvn;

// Records every score the star view reports, in order.
class ScoreListener : public CWStarRateViewDelegate {
public:
    void starRateView(CWStarRateView&, double score) override { heard.push_back(score); }
    std::vector<double> heard;
};

// Records each committed reply ext with the model it was sent for.
class CommitListener : public SatisfactionDelegate {
public:
    void commitSatisfactionWithExt(const fnd::Json& ext, const std::shared_ptr<MessageModel>& m) override {
        replies.push_back(ext);
        models.push_back(m);
    }
    std::vector<fnd::Json> replies;
    std::vector<std::shared_ptr<MessageModel>> models;
};

class SatisfactionTest : public kvntest::ChatScreenTest {};

// With allowIncompleteStar set, a touch at x scores the whole 40-point stars left of it. For
// example, 100/40 is 2.5, which gives 2 stars and 0.4. The value is clamped to 0–5.
TEST_F(SatisfactionTest, StarsCountTheWholeStarsLeftOfTheTouch) {
    // 200 points wide: 40 a star.
    const struct {
        double x;
        int stars;
    } cases[] = {
        {20, 0},  {100, 2}, {180, 4}, {199.9, 4}, {200, 5}, {260, 5},  // the middle of stars 1, 3, 5; the edge; past it
        {120, 3}, {80, 2},  {40, 1}, {-5, 0},                           // exactly on a star's edge
    };
    for (const auto& c : cases) {
        auto stars = CWStarRateView::initWithFrame(ui::Rect::make(0, 0, 200, 40));
        stars->allowIncompleteStar = true;
        stars->userTapRateView(c.x);
        EXPECT_TRUE(stars->isTap);
        EXPECT_EQ(static_cast<int>(std::trunc(stars->scorePercent() * 5)), c.stars) << c.x;
        // The filled layer's width follows the score: 0.4 gives 80 points.
        EXPECT_DOUBLE_EQ(stars->foregroundStarView()->frame().width(), 200 * stars->scorePercent()) << c.x;
    }
    // Whole stars: the next whole star is taken.
    auto whole = CWStarRateView::initWithFrame(ui::Rect::make(0, 0, 200, 40));
    whole->userTapRateView(100);
    EXPECT_DOUBLE_EQ(whole->scorePercent(), 0.6);
}

TEST_F(SatisfactionTest, DelegateHearsEachChangeOnceAndTheUnclampedValue) {
    auto stars = CWStarRateView::initWithFrame(ui::Rect::make(0, 0, 200, 40));
    auto listener = std::make_shared<ScoreListener>();
    stars->delegate = listener;
    stars->setScorePercent(1.0);  // unchanged: nothing
    stars->setScorePercent(0.4);
    stars->setScorePercent(0.4);
    stars->setScorePercent(1.3);
    EXPECT_EQ(listener->heard, (std::vector<double>{0.4, 1.3}));
    EXPECT_DOUBLE_EQ(stars->scorePercent(), 1.0);
    EXPECT_EQ(stars->numberOfStars(), 5);
    // The filled layer holds one star view for each of the 5 stars.
    EXPECT_EQ(stars->foregroundStarView()->subviews().size(), 5u);
}

TEST_F(SatisfactionTest, PanAndTapSetTheScore) {
    auto stars = CWStarRateView::initWithFrame(ui::Rect::make(10, 10, 200, 40));
    stars->allowIncompleteStar = true;
    rootScreen->view()->addSubview(stars);
    stars->simulateTapAt({100, 20});
    EXPECT_DOUBLE_EQ(stars->scorePercent(), 0.4);
    // The view sits at (10,10), so touches are converted from its own points to window points
    // before they are sent.
    auto at = [&](double x) { return stars->convertPointTo({x, 20}, nullptr); };
    window->sendTouch(ui::TouchPhase::Began, at(10));
    window->sendTouch(ui::TouchPhase::Moved, at(100));
    EXPECT_DOUBLE_EQ(stars->scorePercent(), 0.4);
    // A pan past the right end clamps the score to 1.0.
    window->sendTouch(ui::TouchPhase::Moved, at(300));
    window->sendTouch(ui::TouchPhase::Ended, at(300));
    EXPECT_DOUBLE_EQ(stars->scorePercent(), 1.0);
}

class RatingScreenTest : public kvntest::ChatScreenTest {
protected:
    // Pushes a rating screen without animation, for a model carrying the given ext, reporting to
    // the shared listener.
    std::shared_ptr<SatisfactionViewController> open(fnd::Json ext) {
        auto screen = SatisfactionViewController::create();
        screen->messageModel = model(1, false, "", std::move(ext));
        screen->delegate = listener;
        nav->pushViewController(screen, false);
        return screen;
    }
    std::shared_ptr<CommitListener> listener = std::make_shared<CommitListener>();
};

TEST_F(RatingScreenTest, CommitOutcomes) {
    const auto ext = fnd::Json::parse(R"({"weichat":{"ctrlType":"inviteEnquiry","ctrlArgs":{"id":7,"x":"y"}}})");
    auto screen = open(ext);
    // The form starts at y 64, with all stars filled.
    EXPECT_DOUBLE_EQ(screen->bgView()->frame().y(), 64);
    EXPECT_DOUBLE_EQ(screen->starRateView()->scorePercent(), 1.0);

    // Untouched stars: the alert, nothing sent, the screen stays.
    screen->commitBtn()->simulateTap();
    // A commit before any touch of the stars shows the alert and neither sends nor closes.
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), NSLocalizedString("satisfaction.alert"));
    ui::AlertView::removeAllVisibleAlerts();
    EXPECT_TRUE(listener->replies.empty());
    EXPECT_EQ(nav->topViewController(), screen);

    // A tap in the middle of the third star; a typed comment; a line break closes the keyboard.
    const ui::Rect starsFrame = screen->starRateView()->frame();
    // Half of the third star's width: the summary below records 2.
    screen->starRateView()->simulateTapAt({starsFrame.width() / 5 * 2.5, 20});
    screen->textView()->simulateTyping("很好");
    screen->textView()->simulateReturn();
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_EQ(screen->textView()->text(), "很好");
    // The keyboard's coming and going moved the form and brought it back under the bar.
    EXPECT_DOUBLE_EQ(screen->bgView()->frame().y(), 64);
    screen->commitBtn()->simulateTap();
    ASSERT_EQ(listener->replies.size(), 1u);
    // The reply keeps the invitation's ctrlArgs, id and x, and adds summary and detail.
    EXPECT_EQ(listener->replies[0],
              fnd::Json::parse(R"({"ctrlType":"enquiry","ctrlArgs":{"id":7,"x":"y","summary":"2","detail":"很好"}})"));
    EXPECT_EQ(listener->models[0], screen->messageModel);
    // The screen is popped only after the main loop advances.
    fnd::RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), rootScreen);

    // Without "ctrlArgs": nothing is sent, the screen still closes.
    auto bare = open(fnd::Json::parse(R"({"weichat":{"ctrlType":"inviteEnquiry"}})"));
    // A tap past the end gives full stars, but without ctrlArgs no reply reaches the listener.
    bare->starRateView()->userTapRateView(1000);
    bare->commitBtn()->simulateTap();
    EXPECT_EQ(listener->replies.size(), 1u);
    fnd::RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), rootScreen);
}

TEST_F(RatingScreenTest, KeyboardLiftsTheForm) {
    auto screen = open(fnd::Json::object());
    screen->textView()->becomeFirstResponder();
    // While the keyboard is up, the form is lifted to y −190, and it returns to 64 when the
    // keyboard goes.
    EXPECT_DOUBLE_EQ(screen->bgView()->frame().y(), -190);
    screen->textView()->resignFirstResponder();
    EXPECT_DOUBLE_EQ(screen->bgView()->frame().y(), 64);
}

}  // namespace
