/*
 * Wraps one key grid and forwards its events to DXFaceDelegate. A face key becomes
 * selectedFacialView(face, false), the delete key becomes (nullopt, true), and send passes
 * straight through. Each forward does nothing when the delegate has gone.
 */
#include "chat/DXFaceView.h"

#include "chat/Emoji.h"

#include <algorithm>

namespace kvn {

std::shared_ptr<DXFaceView> DXFaceView::initWithFrame(ui::Rect frame) { return ui::View::make<DXFaceView>(frame); }

void DXFaceView::setup() {
    ui::View::setup();
    const ui::Rect frame = this->frame();
    facialView_ = FacialView::create(ui::Rect{5, 5, frame.size.width - 10, frame.size.height - 10});
    facialView_->loadFacialView(1, ui::Size{30, 30});
    // shared_from_this needs the view to be already owned by a shared_ptr when setup runs. The
    // cast gives the grid a pointer to this view's FacialViewDelegate side.
    facialView_->delegate = std::dynamic_pointer_cast<FacialViewDelegate>(shared_from_this());
    addSubview(facialView_);
}

bool DXFaceView::stringIsFace(const std::string& text) {
    // The size check rejects anything that is not four bytes before scanning the emoji list.
    if (text.size() != 4) return false;
    const auto faces = Emoji::allEmoji();
    return std::find(faces.begin(), faces.end(), text) != faces.end();
}

void DXFaceView::selectedFacialView(const std::string& face) {
    if (auto target = delegate.lock()) target->selectedFacialView(face, false);
}

void DXFaceView::deleteSelected(const std::shared_ptr<ui::View>&) {
    if (auto target = delegate.lock()) target->selectedFacialView(std::nullopt, true);
}

void DXFaceView::sendFace() {
    if (auto target = delegate.lock()) target->sendFace();
}

}  // namespace kvn
