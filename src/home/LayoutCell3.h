#pragma once
// Layout type 3: the news-flash ticker: one title per page behind a red "精"
// badge, under a top hairline. Row height 44 (0 without items).

#include "home/TickerLayoutCell.h"

namespace kvn {

class LayoutCell3 : public TickerLayoutCell {
public:
    using TickerLayoutCell::TickerLayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

protected:
    std::int32_t layoutType() const override { return 3; }
    double widthOffset(bool narrow) const override { return narrow ? -156 : -106; }
    void createCommunityView() override;
    std::vector<std::shared_ptr<ui::View>> createBannerView() override;
};

}  // namespace kvn
