#pragma once
// A thin bar showing progress from 0 to 1: the track in the track tint, the
// done part from the left in the progress tint. It is the page-load bar of the
// web screens: once the progress reaches the end the bar fades out, and the
// next progress short of the end (the next load) shows it again from zero.

#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ProgressView : public View {
public:
    static std::shared_ptr<ProgressView> create(Rect frame = {});
    explicit ProgressView(Rect frame = {}) : View(frame) {}

    static constexpr double kHeight = 2;
    // The fade-out once the end is reached: it starts after the delay.
    static constexpr double kFadeDelay = 0.1;
    static constexpr double kFadeDuration = 0.27;

    double progress() const { return progress_; }
    // Kept within 0 ... 1; not a number counts as 0.
    void setProgress(double progress, bool animated = false);

    const Color& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const Color& color) { progressTint_ = color; }
    const Color& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const Color& color) { trackTint_ = color; }

    // The done part in the bounds.
    Rect progressRect() const;

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& bounds) const override;

private:
    double progress_ = 0;
    bool finished_ = false;  // reached the end and faded out: the next progress starts from zero
    Color progressTint_ = Color::hex(0x007AFF);
    Color trackTint_ = Color::hex(0xB8B8B8);
};

}  // namespace ui
