#pragma once
// Layout type 16: the winners-list ticker: two items per page, each a name
// (masked when longer than 9 UTF-16 units) and an introduction. Row height 60 (0
// without items). A tap on page k reports item 2k, the first item it shows.

#include "home/TickerLayoutCell.h"

namespace kvn {

class LayoutCell16 : public TickerLayoutCell {
public:
    using TickerLayoutCell::TickerLayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    // The name a row shows: titles longer than 9 UTF-16 units have units 2 to 7
    // masked with "******".
    static std::optional<std::string> maskedName(const std::optional<std::string>& title);

protected:
    std::int32_t layoutType() const override { return 16; }
    double widthOffset(bool narrow) const override { return narrow ? -160 : -140; }
    void createCommunityView() override;
    std::vector<std::shared_ptr<ui::View>> createBannerView() override;
    bool doublesSingleItem() const override { return false; }
    long long itemIndexOfPage(int page) const override { return 2LL * page; }
};

}  // namespace kvn
