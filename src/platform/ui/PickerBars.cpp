/*
 * Builds the text buttons and round shutter button shared by the picker bars, each tied to a
 * callback that may be empty, and computes the centred rectangle a picture fills when fitted into
 * an area.
 */
#include "platform/ui/PickerBars.h"

#include "platform/ui/Button.h"

#include <algorithm>

namespace ui {

std::shared_ptr<Button> PickerBars::textButton(const std::string& title, Rect frame, const Color& color,
                                               std::function<void()> action) {
    auto button = Button::create(ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(color);
    // The highlighted title uses the same colour at 40 % alpha, so a press dims it.
    button->setTitleColor(color.withAlpha(0.4), ControlStateHighlighted);
    button->setFont(Font::system(17));
    // The lambda owns the moved-in action and checks it, so an empty action makes a button that
    // does nothing.
    button->addTarget([action = std::move(action)](Control&) { if (action) action(); }, ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<Button> PickerBars::shutterButton(Point centre, std::function<void()> action) {
    constexpr double kSide = 66;
    auto button = Button::create(ButtonType::Custom, Rect::make(centre.x - kSide / 2, centre.y - kSide / 2, kSide, kSide));
    button->setBackgroundColor(Color::white());
    button->setCornerRadius(kSide / 2);
    button->setBorderWidth(4);
    button->setBorderColor(Color::hex(0xBBBBBB));
    button->addTarget([action = std::move(action)](Control&) { if (action) action(); }, ControlEventTouchUpInside);
    return button;
}

Rect PickerBars::aspectFitRect(Size content, const Rect& area) {
    // The negated comparisons also catch NaN, so a zero, negative or NaN content side returns the
    // area unchanged.
    if (!(content.width > 0) || !(content.height > 0)) return area;
    // The smaller ratio keeps the whole picture inside; 200 x 100 content in a 100 x 100 area
    // gives s = 0.5, a 100 x 50 rect at y 25.
    const double s = std::min(area.width() / content.width, area.height() / content.height);
    const double w = content.width * s, h = content.height * s;
    return Rect::make(area.midX() - w / 2, area.midY() - h / 2, w, h);
}

}  // namespace ui
