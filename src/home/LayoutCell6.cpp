/*
 * Draws layout type 6 as a grid of CollectionViewCell6 tiles, three per row, with Cell6FlowLayout
 * closing the gaps between them. calculateHeightLayoutCell sizes the row as header space plus one
 * scaled 130-point band for every three items. relayoutSubViews applies that height to the cell
 * and the grid, and it reloads only when the height is above zero. itemSize gives each row's first
 * tile 46 % of the width and each of the other two 27 %.
 */
#include "home/LayoutCell6.h"

#include <cmath>

#include "platform/ui/ImageView.h"

namespace kvn {

namespace {

constexpr double kTopWithHeader = 45.5;
constexpr double kTopWithoutHeader = 10;
constexpr double kDesignRowHeight = 130;

// Titled means the model exists and has a title that is present and not empty.
bool titled(const std::shared_ptr<LayoutModel>& model) { return model && model->title && !model->title->empty(); }

}  // namespace

std::vector<ui::CollectionViewLayoutAttributes> Cell6FlowLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const {
    // Starts from the base flow layout's frames and only moves tiles sideways.
    auto list = ui::FlowLayout::layoutAttributesForElementsInRect(rect);
    const double contentWidth = collectionViewContentSize().width;
    for (std::size_t i = 1; i < list.size(); ++i) {
        auto& previous = list[i - 1].frame;
        auto& current = list[i].frame;
        // m is the previous tile's right edge with the fraction dropped. A tile at x 0 and 172
        // wide gives m = 172. The current tile moves there and the previous tile shrinks to 171.5,
        // leaving a 0.5 gap.
        const double m = std::trunc(previous.x() + previous.width());
        // A row's first tile does not fit before the content width, so it stays where the base
        // layout put it. On a 375 screen, after a row ending at 372, the next row's 172-wide tile
        // fails 372 + 172 < 375. A list of exactly three attributes is always packed.
        if (m + current.width() < contentWidth || list.size() == 3) {
            current.origin.x = m;
            previous.size.width -= 0.5;
        }
    }
    return list;
}

double LayoutCell6::calculateHeightLayoutCell(const LayoutSection& section) {
    if (!section.activityModels || section.activityModels->empty()) return 0;
    const double top = titled(section.layoutModel) ? kTopWithHeader : kTopWithoutHeader;
    // Rows round up: 7 items give 3 rows, so the design height is 390.
    const float rows = std::ceil(static_cast<float>(section.activityModels->size()) / 3.0f);
    const float designHeight = rows * static_cast<float>(kDesignRowHeight);
    // Scales the design height to the screen. On a 375 screen, 390 plus a 45.5 header gives 435.5.
    return setHeightForLayoutCell(top + designHeight * screenWidth() / 375, &section, getLayoutMdodel(&section));
}

void LayoutCell6::setup() {
    CollectionLayoutCell::setup();
    const double w = screenWidth();
    setBackgroundColor(ui::Color::hex(0xEBEBEB));
    createHomeDefaultHeaderView();
    auto layout = std::make_shared<Cell6FlowLayout>();
    layout->setScrollDirection(ui::ScrollDirection::Vertical);
    layout->setMinimumInteritemSpacing(0.5);
    layout->setMinimumLineSpacing(0.5);
    const auto view = makeCollectionView<CollectionViewCell6>(
        ui::Rect::make(0, kTopWithHeader, w, w / 375 * kDesignRowHeight), layout, "CollectionViewCell6",
        "CollectionViewCell6");
    view->setScrollEnabled(false);
    view->setBackgroundColor(ui::Color::hex(0xEBEBEB));
    addSubview(view);
}

void LayoutCell6::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    // An empty section gives 0 here, and the header update and reload below are skipped.
    const double height = calculateHeightLayoutCell(*dataSource());
    auto frame = this->frame();
    frame.size.height = height;
    setFrame(frame);
    const double top = titled(getLayoutModelType(storedLayoutType())) ? kTopWithHeader : kTopWithoutHeader;
    const auto& view = collectionView();
    auto gridFrame = view->frame();
    // The grid takes the row height minus the header space: 435.5 − 45.5 = 390.
    gridFrame.size.height = height - top;
    view->setFrame(gridFrame);
    if (height > 0) {
        updateHomeDefaultHeaderViewType(storedLayoutType());
        view->reloadData();
    }
}

ui::Size LayoutCell6::itemSize(long long index) const {
    const double w = screenWidth();
    // On a 375 screen, the first tile of each row is trunc(374 × 0.46) = 172 wide and the others
    // trunc(374 × 0.27) = 100. A row spans 0–172, 172–272 and 272–372 after packing.
    const double width = index % 3 == 0 ? std::trunc((w - 1) * 0.46) : std::trunc((w - 1) * 0.54 * 0.5);
    return {width, w / 375 * kDesignRowHeight};
}

}  // namespace kvn
