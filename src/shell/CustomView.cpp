/*
 * Builds caption labels: each overload makes a label with a clear background, the given text
 * colour and alignment, and a system or bold system font, then adds it to superView when one is
 * given. The two named forms only fix the font kind and pass through to the general one.
 */
#include "shell/CustomView.h"

#include "platform/ui/Label.h"

namespace kvn {

std::shared_ptr<ui::Label> CustomView::creatLabForColor(const ui::Color& color, double systemFont,
                                                        ui::TextAlignment alignment,
                                                        const std::shared_ptr<ui::View>& superView) {
    return creatLabForColor(color, true, systemFont, alignment, superView);
}

std::shared_ptr<ui::Label> CustomView::creatLabForColorBold(const ui::Color& color, double boldSystemFont,
                                                            ui::TextAlignment alignment,
                                                            const std::shared_ptr<ui::View>& superView) {
    return creatLabForColor(color, false, boldSystemFont, alignment, superView);
}

std::shared_ptr<ui::Label> CustomView::creatLabForColor(const ui::Color& color, bool system, double font,
                                                        ui::TextAlignment alignment,
                                                        const std::shared_ptr<ui::View>& superView) {
    auto label = ui::Label::create();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(color);
    label->setFont(system ? ui::Font::system(font) : ui::Font::boldSystem(font));
    label->setTextAlignment(alignment);
    // A null superView leaves the label unattached, so the caller must add it to a view itself.
    if (superView) superView->addSubview(label);
    return label;
}

}  // namespace kvn
