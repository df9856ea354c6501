#pragma once
// Layout type 6: under the section header, rows of three picture tiles of equal
// height, a wide one and two narrow ones per row, packed against each other with
// 0.5-point gaps by Cell6FlowLayout. Partial rows are packed from the left.

#include "home/CollectionLayoutCell.h"

namespace kvn {

// The flow layout of type 6: each tile after the first of a row starts at the
// whole-number right edge of the tile before it, which loses 0.5 of its width.
class Cell6FlowLayout : public ui::FlowLayout {
public:
    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const ui::Rect& rect) const override;
};

class CollectionViewCell6 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;
};

class LayoutCell6 : public CollectionLayoutCell {
public:
    using CollectionLayoutCell::CollectionLayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;

protected:
    void setup() override;
    ui::Size itemSize(long long index) const override;
};

}  // namespace kvn
