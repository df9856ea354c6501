#pragma once
// What the column grids of layout types 14 and 18 share: the server chooses the
// columns (colNum) and the tile proportions (cellScale, width over height) per
// section; ⌈n / C⌉ rows counted in single precision under the gray band. Columns
// outside 1 to 100 or a cellScale that is not finite or below 0.01 show no grid:
// the row is the 10-point band alone, as for colNum 0.

#include "home/CollectionLayoutCell.h"

namespace kvn {

class ColumnGridCell : public CollectionLayoutCell {
public:
    static constexpr double kBand = 10;

    using CollectionLayoutCell::CollectionLayoutCell;

    // Whether a header's columns and proportions give a grid.
    static bool hasGrid(const LayoutModel& model);
    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    // No tiles without a grid.
    int numberOfItemsInSection(ui::CollectionView& view, int section) override;

    long long coloumCount() const { return coloumCount_; }
    double cellScale() const { return cellScale_; }
    const std::shared_ptr<ui::FlowLayout>& flowLayout() const { return flowLayout_; }

protected:
    void setup() override;
    // The grid at (0, 10, W, 0) on the content view, `Item` registered under `name`.
    template <class Item>
    std::shared_ptr<ui::CollectionView> makeGrid(const std::string& name) {
        auto view = makeCollectionView<Item>(ui::Rect::make(0, kBand, screenWidth(), 0), flowLayout_, name, name);
        stillEdges(*view);
        view->setBackgroundColor(ui::Color::white());
        contentView()->addSubview(view);
        return view;
    }
    // Appends blank items up to a full last row (type 18).
    virtual bool fillsLastRow() const { return false; }
    ui::Size itemSize(long long index) const override;
    // The tile width W / C.
    double tileWidth() const;

    long long coloumCount_ = 2;
    double cellScale_ = 0;

private:
    std::shared_ptr<ui::FlowLayout> flowLayout_;
    bool grid_ = false;
};

}  // namespace kvn
