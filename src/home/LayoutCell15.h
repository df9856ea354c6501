#pragma once
// Layout type 15: the exclusive-offers ticker under the gray band: a title and an
// introduction per page, a "NEW" mark and an arrow on the right. Row height 70
// (0 without items).

#include "home/TickerLayoutCell.h"

namespace ui {
class Button;
}

namespace kvn {

class LayoutCell15 : public TickerLayoutCell {
public:
    using TickerLayoutCell::TickerLayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    const std::shared_ptr<ui::Button>& newMark() const { return newMark_; }

protected:
    std::int32_t layoutType() const override { return 15; }
    double widthOffset(bool narrow) const override { return narrow ? -160 : -140; }
    void createCommunityView() override;
    std::vector<std::shared_ptr<ui::View>> createBannerView() override;

private:
    std::shared_ptr<ui::Button> newMark_;
};

}  // namespace kvn
