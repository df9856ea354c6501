#pragma once
// What the grid layout cells of types 8 to 11 share: item cells that show one
// picture, and the refill and height rule of the two-column grids (types 8, 9
// and 10): ⌈n / 2⌉ rows counted in single precision, 0 without items. The heights
// clip the grid by its spacings, as the tiles are specified.

#include "home/CollectionLayoutCell.h"

namespace kvn {

// The refill and height rule of types 8, 9 and 10.
class TwoColumnGridCell : public CollectionLayoutCell {
public:
    using CollectionLayoutCell::CollectionLayoutCell;

    void relayoutSubViews(const LayoutSection& section) override;

protected:
    // ⌈n / 2⌉ rows of `rowHeight` plus `extra`, 0 without items.
    static double gridHeight(const LayoutSection& section, double rowHeight, double extra);
    // The class's row height for `section`.
    virtual double sectionHeight(const LayoutSection& section) const = 0;
    // What the collection view is shorter than the row.
    virtual double collectionInset() const { return 0; }
    virtual void willReload() {}
};

}  // namespace kvn
