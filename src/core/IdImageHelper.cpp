/*
 * Prepares ID and face photos before they leave the phone. addImage redraws a picture at scale 1
 * and lays a mask over it, and watermarked passes it the named watermark stretched over the whole
 * picture. The two text forms encode JPEG data as Base64: on one line at full quality, or in
 * 64-character CRLF lines at half quality for web pages. scaledBy hands resizing to
 * EBF::imageWithImage. Each method returns none as soon as a step yields nothing.
 */
#include "core/IdImageHelper.h"

#include "core/EBF.h"
#include "platform/crypto/Base64.h"
#include "platform/ui/Image.h"

namespace kvn {

std::shared_ptr<ui::Image> IdImageHelper::addImage(const std::shared_ptr<ui::Image>& image,
                                                   const std::shared_ptr<ui::Image>& mask, ui::Rect rect) {
    if (!image) return nullptr;
    // The bitmap is the picture's size in points at scale 1, as the phone draws it.
    auto base = image->scale() == 1 ? image : image->redrawn(image->size(), 1);
    // A failed redraw also gives none. After the redraw, a scale-2 picture of 100×50 points is a
    // 100×50-pixel bitmap, so a `rect` given in points lines up with its pixels.
    if (!base) return nullptr;
    if (!mask) return base;
    return base->overlaid(*mask, rect);
}

std::shared_ptr<ui::Image> IdImageHelper::watermarked(const std::shared_ptr<ui::Image>& image) {
    if (!image) return nullptr;
    const auto size = image->size();
    // The rect is the picture's own size in points, so the watermark covers it edge to edge; a
    // missing watermark resource gives the bare scale-1 picture.
    return addImage(image, ui::Image::named(kWatermarkName), ui::Rect::make(0, 0, size.width, size.height));
}

std::optional<std::string> IdImageHelper::UIImageToBase64Str(const std::shared_ptr<ui::Image>& image) {
    if (!image) return std::nullopt;
    const auto jpeg = image->jpegData(1.0);
    if (!jpeg) return std::nullopt;
    return crypto::base64Encode(*jpeg);
}

std::shared_ptr<ui::Image> IdImageHelper::scaledBy(const std::shared_ptr<ui::Image>& image, double fraction) {
    // Written as !(fraction > 0) so that NaN, which fails every comparison, is turned away along
    // with zero and negatives.
    if (!image || !(fraction > 0)) return nullptr;
    const auto size = image->size();
    return EBF::imageWithImage(image, ui::Size{size.width * fraction, size.height * fraction});
}

std::optional<std::string> IdImageHelper::pageImageText(const std::shared_ptr<ui::Image>& image) {
    if (!image) return std::nullopt;
    const auto jpeg = image->jpegData(0.5);
    if (!jpeg) return std::nullopt;
    return crypto::base64Encode(*jpeg, crypto::LineBreaks::Every64CRLF);
}

}  // namespace kvn
