/*
 * Implements the two-column height rule and a relayout that resizes the cell and its grid to that
 * height.
 */
#include "home/GridLayoutCell.h"

#include <cmath>


namespace kvn {

double TwoColumnGridCell::gridHeight(const LayoutSection& section, double rowHeight, double extra) {
    const std::size_t count = section.activityModels ? section.activityModels->size() : 0;
    if (count == 0) return 0;
    // Example: 3 items with rowHeight 100 and extra 20 give ⌈1.5⌉ = 2 rows, so 220 goes to
    // setHeightForLayoutCell.
    const float rows = std::ceil(static_cast<float>(count) / 2.0f);
    return setHeightForLayoutCell(rows * rowHeight + extra, &section, getLayoutMdodel(&section));
}

void TwoColumnGridCell::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    const auto count = getCollectionViewCountType(storedLayoutType());
    const double height = count < 1 ? 0 : sectionHeight(*dataSource());
    auto frame = this->frame();
    frame.size.height = height;
    setFrame(frame);
    const auto& view = collectionView();
    auto gridFrame = view->frame();
    gridFrame.size.height = height - collectionInset();
    view->setFrame(gridFrame);
    // A grid with no height skips both willReload and the reload.
    if (height > 0) {
        willReload();
        view->reloadData();
    }
}

}  // namespace kvn
