/*
 * Builds the winners-list ticker on top of TickerLayoutCell. createCommunityView lays out the
 * fixed frame: a picture, a divider, the ticker area and an accessory icon. createBannerView turns
 * the items from communityTitleArr into 60-point pages of two rows each, with a name and an
 * introduction per row. maskedName shortens long names before they reach a row label.
 */
#include "home/LayoutCell16.h"

#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kPageHeight = 60;
constexpr uint32_t kTextColor = 0x666666;
constexpr std::size_t kLongName = 9;
constexpr std::size_t kMaskStart = 2;
constexpr std::size_t kMaskLength = 6;

}  // namespace

double LayoutCell16::calculateHeightLayoutCell(const LayoutSection& section) {
    // Hands a base height of 60, the same as kPageHeight, to setHeightForLayoutCell together with
    // the section and its layout model.
    return setHeightForLayoutCell(60, &section, getLayoutMdodel(&section));
}

std::optional<std::string> LayoutCell16::maskedName(const std::optional<std::string>& title) {
    // A missing title, or one of at most 9 UTF-16 units, is returned unchanged. A 10-unit name
    // goes on to masking.
    if (!title || fnd::utf16Length(*title) <= kLongName) return title;
    // Masks 6 units starting at unit 2. If utf16Mask gives no value, the unmasked title is shown
    // instead.
    return fnd::utf16Mask(*title, kMaskStart, kMaskLength).value_or(*title);
}

void LayoutCell16::createCommunityView() {
    const auto container = makeContainer(0);
    makePicture(container, "获奖名单")->constraints().left(0).centerY().size({85, 61});
    makeLine(container)->constraints().left(93).centerY().size({0.5, 32});
    makeTicker(container, ui::Rect::make(95, 0.5, 0, 59));
    makePicture(container, "tsv_accessory")->constraints().right(15).centerY().size({16, 16});
}

std::vector<std::shared_ptr<ui::View>> LayoutCell16::createBannerView() {
    std::vector<std::shared_ptr<ui::View>> pages;
    const double width = tickerWidth();
    const auto& items = communityTitleArr();
    // Steps by two because each page holds items i and i + 1. For example, 5 items give pages that
    // start at items 0, 2 and 4.
    for (std::size_t i = 0; i < items.size(); i += 2) {
        auto page = makePage(width, kPageHeight);
        for (std::size_t row = 0; row < 2; ++row) {
            const double top = row == 0 ? 10 : 33;
            // Each dot sits 6 points below the top of its row: rows start at y 10 and 33, dots at
            // 16 and 39.
            makeDot(page, 10, row == 0 ? 16 : 39);
            // An odd count leaves the last page's second row without text.
            const auto item = i + row < items.size() ? items[i + row] : nullptr;
            // The name starts at x 15 and the introduction at x 100, on the same 18-point row.
            makeLabel(page, ui::Rect::make(15, top, width - 20, 18), kTextColor, 13,
                      item ? maskedName(item->title) : std::nullopt);
            makeLabel(page, ui::Rect::make(100, top, width - 110, 18), kTextColor, 13,
                      item ? item->introduction : std::nullopt);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace kvn
