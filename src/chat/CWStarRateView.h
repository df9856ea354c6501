#pragma once
// The five-star score control: a row of selected stars over a row of plain stars,
// the selected row clipped to the score. A tap or a pan sets the score from the
// touch position.

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

namespace kvn {

class CWStarRateView;

class CWStarRateViewDelegate {
public:
    virtual ~CWStarRateViewDelegate() = default;
    // The score as asked for (before clamping).
    virtual void starRateView(CWStarRateView& starRateView, double scroePercentDidChange) = 0;
};

class CWStarRateView : public ui::View {
public:
    static constexpr double kAnimationDuration = 0.2;

    static std::shared_ptr<CWStarRateView> initWithFrame(ui::Rect frame, std::int64_t numberOfStars = 5);
    CWStarRateView(ui::Rect frame, std::int64_t numberOfStars) : ui::View(frame), numberOfStars_(numberOfStars) {}

    std::int64_t numberOfStars() const { return numberOfStars_; }
    double scorePercent() const { return scorePercent_; }
    // Nothing when equal to the current score; else stores it clamped to 0...1, tells
    // the delegate the value asked for and lays the stars out again.
    void setScorePercent(double score);

    bool hasAnimation = false;
    bool allowIncompleteStar = false;
    bool isTap = false;
    std::weak_ptr<CWStarRateViewDelegate> delegate;

    const std::shared_ptr<ui::View>& foregroundStarView() const { return foregroundStarView_; }
    const std::shared_ptr<ui::View>& backgroundStarView() const { return backgroundStarView_; }

    // A touch at `x` (the control's coordinates), as a tap or a pan movement sets it.
    void userTapRateView(double x);
    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> createStarViewWithImage(const char* imageName);

    std::int64_t numberOfStars_ = 5;
    double scorePercent_ = 1;
    std::shared_ptr<ui::View> foregroundStarView_, backgroundStarView_;
};

}  // namespace kvn
