/*
 * Builds the news-flash ticker on top of TickerLayoutCell. createCommunityView lays out a picture,
 * a top hairline and a 43-high ticker area. createBannerView makes one 44-point page per item in
 * communityTitleArr, with a fixed badge label followed by the item's title.
 */
#include "home/LayoutCell3.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kPageHeight = 44;

}  // namespace

double LayoutCell3::calculateHeightLayoutCell(const LayoutSection& section) {
    // Passes a base height of 44, the same as kPageHeight, to setHeightForLayoutCell.
    return setHeightForLayoutCell(44, &section, getLayoutMdodel(&section));
}

void LayoutCell3::createCommunityView() {
    const auto container = makeContainer(0);
    makePicture(container, "communication_pic_activity")->constraints().left(17).centerY().size({84, 32});
    makeLine(container)->constraints().left(0).right(0).top(0).height(0.5);
    // The ticker starts at x 106, just below the 0.5 hairline. At 43 high it fills the rest of the
    // 44-point row.
    makeTicker(container, ui::Rect::make(106, 0.5, 0, 43));
}

std::vector<std::shared_ptr<ui::View>> LayoutCell3::createBannerView() {
    std::vector<std::shared_ptr<ui::View>> pages;
    const double width = tickerWidth();
    for (const auto& item : communityTitleArr()) {
        auto page = makePage(width, kPageHeight);
        // The badge is 13 wide. The title starts at x 23, leaving a 10-point gap after it.
        makeLabel(page, ui::Rect::make(0, 0, 13, kPageHeight), 0xF34347, 13, "精")->setNumberOfLines(0);
        // A null item passes nullopt, which leaves the title label without text.
        makeLabel(page, ui::Rect::make(23, 0, width - 43, kPageHeight), 0x333333, 13, item ? item->title : std::nullopt);
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace kvn
