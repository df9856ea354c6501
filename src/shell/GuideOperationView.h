#pragma once
// The guide overlay: five full-screen guide pictures shown once over the home
// tab. Each tap shows the next picture; the tap after the fifth hides the
// overlay for good and records in the preferences store that the guide was
// seen. An overlay made after that starts hidden. The home tab adds it to the
// window while needShowGuideOperationView() holds and lays it out at once.

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
}

namespace kvn {

class GuideOperationView : public ui::View {
public:
    static constexpr int kPhaseCount = 5;

    // True while the guide was not completed.
    static bool needShowGuideOperationView();
    // The picture name pattern for a screen size in points (one %d for the phase).
    static std::string imagePattern(double width, double height);
    // The picture of `phase` on the main screen.
    static std::string imageName(int phase);

    // Covers the main screen; starts at phase 1, hidden when already completed.
    static std::shared_ptr<GuideOperationView> create();
    explicit GuideOperationView(ui::Rect frame) : ui::View(frame) {}

    int phase() const { return phase_; }
    bool isFinish() const { return isFinish_; }
    const std::shared_ptr<ui::ImageView>& imgView() const { return imgView_; }

    // Hidden once finished; otherwise shows the picture of the current phase.
    void layoutSubviews() override;
    // The next step: the next picture, or past the fifth the end of the guide.
    void touchesEnded(const ui::Touch& touch) override;

protected:
    void setup() override;

private:
    int phase_ = 1;
    bool isFinish_ = false;
    std::shared_ptr<ui::ImageView> imgView_;
};

}  // namespace kvn
