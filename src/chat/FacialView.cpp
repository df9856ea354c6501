/*
 * Builds the face panel's keys as buttons over the view's frame. Every tap goes through a weakly
 * held view to selected or sendAction, which pass the face, the delete key or the send request to
 * the weakly held delegate, so nothing happens once either is gone.
 */
#include "chat/FacialView.h"

#include "chat/Emoji.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace kvn {

namespace {

constexpr int kColumns = 8;
constexpr int kRows = 5;

}  // namespace

std::shared_ptr<FacialView> FacialView::create(ui::Rect frame) { return ui::View::make<FacialView>(frame); }

FacialView::FacialView(ui::Rect frame) : ui::View(frame), faces_(Emoji::allEmoji()) {}

void FacialView::loadFacialView(int, ui::Size) {
    // The cell size comes from the current frame: 320 by 200 gives 40 by 40 cells, and a zero
    // frame gives zero-sized keys.
    const double w = frame().size.width / kColumns;
    const double h = frame().size.height / kRows;
    // This needs the view to be owned by a shared pointer already, as create does; the weak copy
    // keeps the key actions from holding the view alive.
    std::weak_ptr<FacialView> weak = std::static_pointer_cast<FacialView>(shared_from_this());
    auto onTap = [weak](bool send) {
        return [weak, send](ui::Control& key) {
            if (auto self = weak.lock()) send ? self->sendAction(key) : self->selected(key);
        };
    };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::size_t i = static_cast<std::size_t>(kColumns * r + c);
            // Row-major indices put the 35 emoji in rows 0-3 and the first three cells of the last
            // row. The break ends only that row, and every later index breaks too.
            if (i >= faces_.size()) break;
            auto key = ui::Button::create(ui::ButtonType::Custom, ui::Rect{c * w, r * h, w, h});
            key->setBackgroundColor(ui::Color::clear());
            key->setTitle(faces_[i]);
            // "AppleColorEmoji" at 29: the system family sets emoji in the colour emoji font.
            key->setFont(ui::Font::system(29));
            // The tag is the emoji's index, which selected uses to look the face up.
            key->setTag(static_cast<int>(i));
            key->addTarget(onTap(false), ui::ControlEventTouchUpInside);
            addSubview(key);
        }
    }
    auto remove = ui::Button::create(ui::ButtonType::Custom, ui::Rect{7 * w, 4 * h, w, h});
    remove->setImage(ui::Image::named("faceDelete"));
    remove->setTag(kDeleteTag);
    remove->addTarget(onTap(false), ui::ControlEventTouchUpInside);
    addSubview(remove);

    // With 40 by 40 cells the send key spans x 230-280 and y 165-195, so it reaches 10 points into
    // the sixth cell.
    auto send = ui::Button::create(ui::ButtonType::Custom, ui::Rect{6 * w - 10, 4 * h + 5, w + 10, h - 10});
    send->setTitle(NSLocalizedString("send"));
    send->setBackgroundColor(ui::Color::hex(0x0A5268));
    send->setTag(kSendTag);
    send->addTarget(onTap(true), ui::ControlEventTouchUpInside);
    addSubview(send);
}

void FacialView::selected(ui::View& key) {
    auto target = delegate.lock();
    if (!target) return;
    // The delete key shares this handler; any other tag outside the emoji indices is ignored.
    if (key.tag() == kDeleteTag) {
        target->deleteSelected(key.shared_from_this());
    } else if (key.tag() >= 0 && static_cast<std::size_t>(key.tag()) < faces_.size()) {
        target->selectedFacialView(faces_[static_cast<std::size_t>(key.tag())]);
    }
}

void FacialView::sendAction(ui::View&) {
    if (auto target = delegate.lock()) target->sendFace();
}

}  // namespace kvn
