#pragma once
// A view that shows a picture, fitted to its bounds by the content mode, and
// that can load its picture from a URL through the image cache.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Image;

enum class ContentMode {
    ScaleToFill,  // stretched to the bounds
    AspectFit,    // whole picture, centred, scaled to fit
    AspectFill,   // bounds covered, centred, scaled to fill (cut off outside when clipping)
    Center,       // natural size, centred
};

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(Rect frame = {});
    // Sized to the picture, at the origin.
    static std::shared_ptr<ImageView> create(const std::shared_ptr<Image>& image);
    explicit ImageView(Rect frame = {}) : View(frame) {}

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(const std::shared_ptr<Image>& image);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    // Shows `placeholder` at once (none clears the picture) and loads `url`
    // through the image cache; the loaded picture replaces the placeholder only
    // when the download succeeds. A later call (or setImage) supersedes a load
    // still running. `completion`, if given, runs on the main loop with the
    // picture or none.
    void setImageWithURL(const std::string& url, const std::shared_ptr<Image>& placeholder = nullptr,
                         std::function<void(std::shared_ptr<Image>)> completion = {});

    // Darkens the picture (a pressed button's look).
    bool isDimmed() const { return dimmed_; }
    void setDimmed(bool dimmed) { dimmed_ = dimmed; }

    // Where the picture is drawn within `bounds` for the content mode.
    Rect imageRect(const Rect& bounds) const;

    Size sizeThatFits(Size size) const override;
    std::optional<Size> intrinsicContentSize() const override;
    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;

private:
    std::shared_ptr<Image> image_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool dimmed_ = false;
    unsigned loadGeneration_ = 0;
};

}  // namespace ui
