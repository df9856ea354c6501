#pragma once
// JPEG encoding of a picture for the messaging kit's uploads and thumbnails.

#include "platform/foundation/Bytes.h"

namespace ui {
class Image;
}

namespace kit {

// The picture as baseline JPEG at `quality` (0 to 1, clamped); empty on failure.
fnd::Bytes encodeJpeg(const ui::Image& image, double quality);

}  // namespace kit
