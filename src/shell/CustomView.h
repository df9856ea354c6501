#pragma once
// The label factory: plain labels with a clear background, a text colour, the
// system font (or its bold form) and an alignment, optionally added to a view.
// Used for the bars' titles and by many cells and screens for captions.

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace ui {
class Label;
class View;
}

namespace kvn {

class CustomView {
public:
    CustomView() = delete;

    // System font of `systemFont` points.
    static std::shared_ptr<ui::Label> creatLabForColor(const ui::Color& color, double systemFont,
                                                       ui::TextAlignment alignment,
                                                       const std::shared_ptr<ui::View>& superView);
    // Bold system font of `boldSystemFont` points.
    static std::shared_ptr<ui::Label> creatLabForColorBold(const ui::Color& color, double boldSystemFont,
                                                           ui::TextAlignment alignment,
                                                           const std::shared_ptr<ui::View>& superView);
    // `system` true: system font; false: bold system font.
    static std::shared_ptr<ui::Label> creatLabForColor(const ui::Color& color, bool system, double font,
                                                       ui::TextAlignment alignment,
                                                       const std::shared_ptr<ui::View>& superView);
};

}  // namespace kvn
