#pragma once
// Layout type 11: under the gray band, a 60-point strip of small pictures, four per
// visible width, scrolling sideways for more than four, with a title button at its
// right end that opens the header's page. 70 points high always.

#include "home/GridLayoutCell.h"

namespace ui {
class Button;
}

namespace kvn {

class CollectionViewCell11 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;

protected:
    void setup() override;
};

class LayoutCell11 : public CollectionLayoutCell {
public:
    using CollectionLayoutCell::CollectionLayoutCell;
    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    void rightTitleBtnCliked();
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, const ui::FlowLayout&,
                                                              int) override {
        return 0.5;
    }

    const std::shared_ptr<ui::Button>& rightTitleBtn() const { return rightTitleBtn_; }

protected:
    void setup() override;
    ui::Size itemSize(long long index) const override;

private:
    std::shared_ptr<ui::Button> rightTitleBtn_;
};

}  // namespace kvn
