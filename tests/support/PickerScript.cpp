/*
 * Drives the image picker with simulated taps and touches, checking its stage before each step and
 * turning the main run loop where the picker answers later.
 */
#include "support/PickerScript.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"

namespace kvntest {

using ui::ImagePickerController;

bool PickerScript::takePhoto(ImagePickerController& picker) {
    if (picker.stage() != ImagePickerController::Stage::Camera || !picker.shutterButton()) return false;
    picker.shutterButton()->simulateTap();
    // The shot comes later, so the loop turns until the Review stage, limited to 10; false when it
    // never comes.
    if (!fnd::RunLoop::main().runUntil([&] { return picker.stage() == ImagePickerController::Stage::Review; }, 10))
        return false;
    picker.rightButton()->simulateTap();
    return true;
}

bool PickerScript::chooseFromAlbum(ImagePickerController& picker, std::size_t index) {
    if (picker.stage() != ImagePickerController::Stage::Album || index >= picker.albumCells().size()) return false;
    picker.albumCells()[index]->simulateTap();
    if (picker.stage() == ImagePickerController::Stage::Editing) picker.rightButton()->simulateTap();
    return true;
}

void PickerScript::cancel(ImagePickerController& picker) {
    if (picker.stage() == ImagePickerController::Stage::Album) picker.albumCancelButton()->simulateTap();
    else if (picker.leftButton()) picker.leftButton()->simulateTap();
}

void PickerScript::drag(ui::View& view, ui::Point from, ui::Point to, int steps) {
    auto root = view.rootView();
    auto at = [&](double t) {
        // Points are interpolated in the view's coordinates and converted to the root, which takes
        // the touches.
        return view.convertPointTo({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, root.get());
    };
    root->sendTouch(ui::TouchPhase::Began, at(0));
    // With steps 4 the moves reach 1/4, 1/2, 3/4 and the end, which Ended repeats.
    for (int i = 1; i <= steps; ++i) root->sendTouch(ui::TouchPhase::Moved, at(static_cast<double>(i) / steps));
    root->sendTouch(ui::TouchPhase::Ended, at(1));
}

}  // namespace kvntest
