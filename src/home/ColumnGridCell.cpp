/*
 * Sizes and fills the server-configured column grids. hasGrid checks colNum and cellScale.
 * calculateHeightLayoutCell and relayoutSubViews apply the same row formula: the first for the
 * table's row height, the second for the collection view's frame. grid_ gates the item count and
 * the tile size, so an unusable header shows no tiles.
 */
#include "home/ColumnGridCell.h"

#include <cmath>

namespace kvn {

namespace {

constexpr long long kMaxColumns = 100;
constexpr double kMinimumScale = 0.01;

}  // namespace

bool ColumnGridCell::hasGrid(const LayoutModel& model) {
    return model.colNum >= 1 && model.colNum <= kMaxColumns && std::isfinite(model.cellScale) &&
           model.cellScale >= kMinimumScale;
}

double ColumnGridCell::calculateHeightLayoutCell(const LayoutSection& section) {
    // Worked example: 5 items, colNum 2, cellScale 1.5 and a screen 375 wide give ⌈2.5⌉ = 3 rows
    // of tiles 187.5 wide and 125 high, so the height is 3 × 125 + 10 = 385.
    double height = kBand;
    if (section.activityModels && section.layoutModel && hasGrid(*section.layoutModel)) {
        const double columns = section.layoutModel->colNum;
        const float rows = std::ceil(static_cast<float>(section.activityModels->size()) /
                                     static_cast<float>(section.layoutModel->colNum));
        height = rows * (screenWidth() / columns / section.layoutModel->cellScale) + kBand;
    }
    return setHeightForLayoutCell(height, &section, getLayoutMdodel(&section));
}

void ColumnGridCell::setup() {
    CollectionLayoutCell::setup();
    setBackgroundColor(ui::Color::white());
    creatGrayView(contentView());
    flowLayout_ = makeFlowLayout(ui::ScrollDirection::Vertical, 0, 0);
}

double ColumnGridCell::tileWidth() const {
    // coloumCount_ lies between 1 and 100 whenever grid_ is set, so this division never sees zero.
    return grid_ ? screenWidth() / static_cast<double>(coloumCount_) : 0;
}

void ColumnGridCell::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    const double w = screenWidth();
    const auto count = getCollectionViewCountType(storedLayoutType());
    const auto& view = collectionView();
    // Reset first so that a previous section's grid does not survive into a section whose count is
    // zero.
    grid_ = false;
    if (count == 0) {
        view->setFrame(ui::Rect::make(0, 0, w, 0));
    } else {
        const auto& model = *section.layoutModel;
        coloumCount_ = model.colNum;
        cellScale_ = model.cellScale;
        grid_ = hasGrid(model);
        // Padding example: 5 items in 3 columns get one blank ActivityModel, making 6. Only the
        // stored copy grows; the caller's section is untouched, and the frame below still counts
        // 5, which gives the same 2 rows.
        if (grid_ && fillsLastRow() && count % coloumCount_ != 0) {
            LayoutSection filled = section;
            auto& models = filled.activityModels ? *filled.activityModels : filled.activityModels.emplace();
            while (static_cast<long long>(models.size()) % coloumCount_ != 0)
                models.push_back(std::make_shared<ActivityModel>());
            setDataSource(std::move(filled));
        }
        const float rows = grid_ ? std::ceil(static_cast<float>(count) / static_cast<float>(coloumCount_)) : 0.0f;
        view->setFrame(ui::Rect::make(0, kBand, w, grid_ ? rows * (tileWidth() / cellScale_) : 0));
    }
    view->reloadData();
}

int ColumnGridCell::numberOfItemsInSection(ui::CollectionView& view, int section) {
    return grid_ ? CollectionLayoutCell::numberOfItemsInSection(view, section) : 0;
}

ui::Size ColumnGridCell::itemSize(long long) const {
    const double width = tileWidth();
    return {width, grid_ ? width / cellScale_ : 0};
}

}  // namespace kvn
