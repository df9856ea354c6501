/*
 * Draws a picture inside the view's bounds, placed by the content mode, and loads pictures by URL
 * through ImageCache. setImage and setImageWithURL share a generation counter: every setImage
 * bumps it, and setImageWithURL records the value after showing its placeholder. A finished load
 * is applied only if the counter has not moved since then, so the newest request or hand-set
 * picture wins.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Painter.h"

#include <algorithm>

namespace ui {

std::shared_ptr<ImageView> ImageView::create(Rect frame) { return View::make<ImageView>(frame); }

std::shared_ptr<ImageView> ImageView::create(const std::shared_ptr<Image>& image) {
    // The frame is the picture's point size at the origin, or empty when there is no picture.
    auto view = View::make<ImageView>(image ? Rect::make(Point{}, image->size()) : Rect{});
    view->setImage(image);
    return view;
}

void ImageView::setup() {
    View::setup();
    setUserInteractionEnabled(false);
}

void ImageView::setImage(const std::shared_ptr<Image>& image) {
    image_ = image;
    ++loadGeneration_;  // a picture set by hand wins over a download still running
}

void ImageView::setImageWithURL(const std::string& url, const std::shared_ptr<Image>& placeholder,
                                std::function<void(std::shared_ptr<Image>)> completion) {
    setImage(placeholder);
    const unsigned generation = loadGeneration_;
    ImageCache::shared().loadImage(
        url, [weak = std::weak_ptr<View>(shared_from_this()), generation,
              completion = std::move(completion)](std::shared_ptr<Image> image) {
            auto self = std::static_pointer_cast<ImageView>(weak.lock());
            // A failed load leaves the placeholder in place; the completion still runs even when
            // the view is gone or superseded.
            if (self && image && self->loadGeneration_ == generation) {
                self->image_ = image;
                self->setNeedsLayout();
            }
            if (completion) completion(image);
        });
}

Rect ImageView::imageRect(const Rect& bounds) const {
    if (!image_) return Rect{};
    const Size natural = image_->size();
    // A non-positive natural size would divide by zero below, so it is stretched as with
    // ScaleToFill.
    if (contentMode_ == ContentMode::ScaleToFill || natural.width <= 0 || natural.height <= 0) return bounds;
    Size drawn = natural;
    if (contentMode_ != ContentMode::Center) {
        const double sx = bounds.width() / natural.width, sy = bounds.height() / natural.height;
        // AspectFit takes the smaller scale and AspectFill the larger: a 200×100 picture in
        // 100×100 bounds gets k 0.5 (100×50 at y 25) or k 1 (200×100 at x −50).
        const double k = contentMode_ == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        drawn = Size{natural.width * k, natural.height * k};
    }
    return Rect::make(bounds.x() + (bounds.width() - drawn.width) / 2, bounds.y() + (bounds.height() - drawn.height) / 2,
                      drawn.width, drawn.height);
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

std::optional<Size> ImageView::intrinsicContentSize() const {
    if (!image_) return std::nullopt;
    return image_->size();
}

void ImageView::draw(Painter& painter, const Rect& bounds) const {
    if (!image_) return;
    const Rect rect = imageRect(bounds);
    painter.drawImage(*image_, rect);
    // Dimming paints 30% black through fillImageMask over the same rectangle, after the picture
    // itself.
    if (dimmed_) painter.fillImageMask(*image_, rect, Color::black().withAlpha(0.3));
}

}  // namespace ui
