/*
 * Makes a label copyable. setup enables touches and attaches a long-press recognizer. pressed
 * makes the label first responder, greys it and shows the shared edit menu with one copy item
 * aimed at the label. copy puts the text on the pasteboard and removes the grey.
 */
#include "shell/LongPressLabel.h"

#include "platform/ui/Color.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Pasteboard.h"

namespace kvn {

std::shared_ptr<LongPressLabel> LongPressLabel::create(ui::Rect frame) {
    return ui::View::make<LongPressLabel>(frame);
}

void LongPressLabel::setup() {
    ui::Label::setup();
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(true);
    // The recognizer belongs to the label: it must not keep the label alive.
    std::weak_ptr<LongPressLabel> weak = std::static_pointer_cast<LongPressLabel>(shared_from_this());
    addGestureRecognizer(ui::LongPressGestureRecognizer::create([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->pressed(recognizer);
    }));
}

// Every other action name, paste included, is refused.
bool LongPressLabel::canPerformAction(const std::string& action) const { return action == kCopyAction; }

void LongPressLabel::pressed(ui::GestureRecognizer&) {
    becomeFirstResponder();
    setBackgroundColor(ui::Color::lightGray());

    auto self = std::static_pointer_cast<LongPressLabel>(shared_from_this());
    std::weak_ptr<LongPressLabel> weak = self;
    auto& menu = ui::EditMenu::shared();
    // The item holds the label weakly, because the shared menu outlives any one label.
    menu.setMenuItems({ui::EditMenu::copyItem([weak] {
        if (auto label = weak.lock()) label->copy();
    })});
    // The rect must be in the coordinates of the view passed with it: the frame in the superview's
    // coordinates, or the label's own bounds when it has no superview.
    if (auto parent = superview()) menu.setTargetRect(frame(), parent);
    else menu.setTargetRect(bounds(), self);
    menu.setMenuVisible(true, true);
}

void LongPressLabel::copy() {
    ui::Pasteboard::general().setString(text());
    resignFirstResponder();
    setBackgroundColor(ui::Color::clear());
}

}  // namespace kvn
