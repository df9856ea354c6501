/*
 * Builds layout type 8: a cell with a gray band, then a non-scrolling vertical collection of white
 * picture tiles, two per row with 0.5-point gaps. The cell's height comes from gridHeight, given
 * the tile height and the band. setup runs the base setup first, then sets the cell's frame and
 * adds the collection view.
 */
#include "home/LayoutCell8.h"

#include <cmath>

namespace kvn {

namespace {

// Height of the gray band above the grid. The collection view starts at this y, and gridHeight
// adds it to the cell height.
constexpr double kBand = 10;

}  // namespace

void CollectionViewCell8::setup() {
    PictureItemCell::setup();
    setBackgroundColor(ui::Color::white());
}

std::optional<ui::Rect> CollectionViewCell8::pictureFrame() const {
    const double w = LayoutCell::screenWidth();
    // On a 375-point screen the picture is 187.25 wide and 71.808 high, from (187.5 − 0.5) × 144 /
    // 375.
    return ui::Rect::make(0, 0, (w - 0.5) / 2, LayoutCell8::tileHeight());
}

// The tile height comes from W / 2 − 0.5, not from the tile width.
double LayoutCell8::tileHeight() { return (screenWidth() / 2 - 0.5) * 144 / 375; }

double LayoutCell8::calculateHeightLayoutCell(const LayoutSection& section) {
    return gridHeight(section, tileHeight(), kBand);
}

void LayoutCell8::setup() {
    TwoColumnGridCell::setup();
    const double w = screenWidth();
    setBackgroundColor(ui::Color::hex(0xEBEBEB));
    creatGrayView(contentView());
    setFrame(ui::Rect::make(0, 0, w, 82));
    const auto view = makeCollectionView<CollectionViewCell8>(ui::Rect::make(0, kBand, w, 82),
                                                              makeFlowLayout(ui::ScrollDirection::Vertical, 0.5, 0.5),
                                                              "CollectionViewCell8", "LayoutCell8Item");
    view->setBackgroundColor(ui::Color::clear());
    view->setScrollEnabled(false);
    addSubview(view);
}

ui::Size LayoutCell8::itemSize(long long) const { return {(screenWidth() - 0.5) / 2, tileHeight()}; }

}  // namespace kvn
