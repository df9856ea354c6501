#pragma once
// An on/off switch: a rounded track, filled with the on tint when on, and a
// white knob. Always 51 by 31 points (a frame keeps only its origin). A tap
// flips it and sends ValueChanged; setOn sends nothing. An animated change (a
// tap, setOn(on, true)) slides the knob across and fades the fill in or out over
// kAnimationDuration; the value is the new one at once.

#include "platform/ui/Control.h"

#include <memory>

namespace ui {

class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(Rect frame = {});
    explicit Switch(Rect frame = {}) : Control(Rect{frame.origin, kSize}) {}

    static constexpr Size kSize{51, 31};
    static constexpr double kAnimationDuration = 0.25;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);

    const Color& onTintColor() const { return onTint_; }
    void setOnTintColor(const Color& color);
    // The outline of the track while off.
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color) { tint_ = color; }
    const Color& thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(const Color& color);

    // The knob's place in the bounds for the current state.
    Rect thumbRect() const;
    // Where the knob is drawn now: on its way while it slides.
    Rect shownThumbRect() const;

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size) const override { return kSize; }
    std::optional<Size> intrinsicContentSize() const override { return kSize; }
    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesEnded(const Touch& touch) override;

protected:
    void setup() override;

private:
    // Puts the fill and the knob where the state shows them.
    void placeParts();

    bool on_ = false;
    Color onTint_ = Color::hex(0x4CD964);
    Color tint_ = Color::hex(0xE5E5E5);
    Color thumbTint_ = Color::white();
    // Drawn over the track: the on tint's fill (shown while on) and the knob.
    std::shared_ptr<View> fill_;
    std::shared_ptr<View> knob_;
};

}  // namespace ui
