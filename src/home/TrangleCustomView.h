#pragma once
// The triangle of the discount corner tag: a right-angled triangle in a fixed
// 30 × 25 box at the top-left (isLeft) or top-right corner, filled and outlined
// (line width 1) in colorString ("#F64141" when none is set); the rest of the view
// stays clear. The layout tiles of type 14 and the My page's activity tiles use it.

#include <array>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace kvn {

class TrangleCustomView : public ui::View {
public:
    static constexpr const char* kDefaultColor = "#F64141";

    static std::shared_ptr<TrangleCustomView> create(ui::Rect frame = {});
    explicit TrangleCustomView(ui::Rect frame = {}) : ui::View(frame) {}

    const std::optional<std::string>& colorString() const { return colorString_; }
    void setColorString(std::optional<std::string> color) { colorString_ = std::move(color); }
    bool isLeft() const { return isLeft_; }
    void setIsLeft(bool left) { isLeft_ = left; }

    // The triangle's three corners, in the view's own coordinates.
    std::array<ui::Point, 3> points() const;

    void draw(ui::Painter& painter, const ui::Rect& bounds) const override;

private:
    // Drawing sets the default colour when none is set, and it stays.
    mutable std::optional<std::string> colorString_;
    bool isLeft_ = false;
};

}  // namespace kvn
