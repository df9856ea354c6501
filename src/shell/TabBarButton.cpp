/*
 * Creates tab buttons through the view factory and ignores every highlight change.
 */
#include "shell/TabBarButton.h"

namespace kvn {

std::shared_ptr<TabBarButton> TabBarButton::create(ui::Rect frame) {
    return ui::View::make<TabBarButton>(frame);
}

void TabBarButton::setHighlighted(bool /*highlighted*/) {}

}  // namespace kvn
