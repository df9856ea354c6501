#pragma once
// The spinning activity wheel: twelve spokes fading round the circle. It is
// drawn still (a picture shows one moment of the spin). With hidesWhenStopped
// (the default) it hides while not animating and shows once started.

#include "platform/ui/View.h"

#include <memory>

namespace ui {

enum class ActivityIndicatorStyle {
    WhiteLarge,  // 37 points, white
    White,       // 20 points, white
    Gray,        // 20 points, grey
};

class ActivityIndicator : public View {
public:
    // Sized for the style, at the origin; stopped, so hidden.
    static std::shared_ptr<ActivityIndicator> create(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    explicit ActivityIndicator(ActivityIndicatorStyle style);

    static Size sizeForStyle(ActivityIndicatorStyle style);

    ActivityIndicatorStyle style() const { return style_; }
    // Changes the colour to the style's and the size to the style's size (about the centre).
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return color_; }
    void setColor(const Color& color) { color_ = color; }

    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    Size sizeThatFits(Size) const override { return sizeForStyle(style_); }
    std::optional<Size> intrinsicContentSize() const override { return sizeForStyle(style_); }
    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;

private:
    ActivityIndicatorStyle style_;
    Color color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace ui
