#pragma once
// What every screen that photographs an ID card or a face does to a picture before
// it leaves the phone: lays the watermark "bg(1)" over it and turns it into JPEG text.
// The screens expose these under their own names (addImage, UIImageToBase64Str);
// the redraw is EBF::imageWithImage.

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace kvn {

class IdImageHelper {
public:
    // The app's watermark picture.
    static constexpr const char* kWatermarkName = "bg(1)";

    // A new scale-1 bitmap of the picture's own size: the picture at the origin, the
    // mask stretched over `rect` (points of the picture) with normal blending. None
    // without a picture; the picture alone (at scale 1) when the mask is missing.
    static std::shared_ptr<ui::Image> addImage(const std::shared_ptr<ui::Image>& image,
                                               const std::shared_ptr<ui::Image>& mask, ui::Rect rect);
    // The watermark laid over the whole picture.
    static std::shared_ptr<ui::Image> watermarked(const std::shared_ptr<ui::Image>& image);

    // JPEG of quality 1.0 as standard Base64 on one line; none without a picture or
    // when the encoder fails.
    static std::optional<std::string> UIImageToBase64Str(const std::shared_ptr<ui::Image>& image);

    // The picture redrawn at `fraction` of its width and height (EBF::imageWithImage);
    // none without a picture or for a size below one pixel.
    static std::shared_ptr<ui::Image> scaledBy(const std::shared_ptr<ui::Image>& image, double fraction);
    // What a web page gets of a photographed or picked document: JPEG of quality 0.5
    // as standard Base64 in lines of 64 characters joined by CR LF. None without a
    // picture or when the encoder fails.
    static std::optional<std::string> pageImageText(const std::shared_ptr<ui::Image>& image);
};

}  // namespace kvn
