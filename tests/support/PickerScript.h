#pragma once
// Drives the picture picker and the crop screen as a person would: taps on their
// buttons and album cells, one-finger drags and pinches, with the main run loop turned
// until the picker has reacted (a camera shot arrives from the capture worker).

#include "platform/ui/Geometry.h"

#include <cstddef>

namespace ui {
class ImagePickerController;
class View;
}

namespace kvntest {

class PickerScript {
public:
    // Camera: the shutter, then (once the shot is shown) "使用照片". False when no shot came.
    static bool takePhoto(ui::ImagePickerController& picker);
    // Album: taps the cell, then "选取" when the picker edits. False without such a cell.
    static bool chooseFromAlbum(ui::ImagePickerController& picker, std::size_t index);
    // "取消" of the stage shown.
    static void cancel(ui::ImagePickerController& picker);
    // One finger from `from` to `to` (the view's coordinates) in a few moves.
    static void drag(ui::View& view, ui::Point from, ui::Point to, int steps = 4);
};

}  // namespace kvntest
