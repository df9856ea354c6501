#pragma once
// Layout type 17: one picture across the whole screen width, no header. The row
// is screen width × 115 / 375 whatever the section holds. It shows and reports the
// section's first item.

#include "home/LayoutCell.h"

namespace ui {
class ImageView;
}

namespace kvn {

class LayoutCell17 : public LayoutCell {
public:
    static constexpr const char* kPlaceholder = "默认占位图";

    using LayoutCell::LayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    void imgViewTap();

    const std::shared_ptr<ui::ImageView>& imgView() const { return imgView_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imgView_;
};

}  // namespace kvn
