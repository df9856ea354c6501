#include "chat/XHMessageTextView.h"

#include "platform/ui/Painter.h"

namespace kvn {

std::shared_ptr<XHMessageTextView> XHMessageTextView::create(ui::Rect frame) {
    return ui::View::make<XHMessageTextView>(frame);
}

void XHMessageTextView::setup() {
    ui::TextView::setup();
    setScrollIndicatorInsets(ui::EdgeInsets{10, 0, 10, 8});
    setScrollEnabled(true);
    setScrollsToTop(false);
    setFont(ui::Font::system(16));
    setTextColor(ui::Color::black());
    setBackgroundColor(ui::Color::white());
    setPlaceholderColor(ui::Color::lightGray());
    setKeyboardType(ui::KeyboardType::Default);
    setTextAlignment(ui::TextAlignment::Left);
}

void XHMessageTextView::draw(ui::Painter& painter, const ui::Rect& bounds) const {
    if (!text().empty() || placeholder().empty()) {
        ui::TextView::draw(painter, bounds);
        return;
    }
    ui::TextStyle style;
    style.font = font();
    style.color = placeholderColor();
    style.alignment = textAlignment();
    style.numberOfLines = 1;
    style.lineBreakMode = ui::LineBreakMode::TruncateTail;
    painter.drawText(placeholder(), ui::Rect::make(10, 7, bounds.width() - 10, bounds.height() - 7), style);
}

}  // namespace kvn
