/*
 * Declares the picture tile and the cell for layout type 9. The cell's overrides place the grid 50
 * points down and give it 0.5-point top and bottom section insets. They also size every item as a
 * tile and refresh the header before each reload.
 */
#pragma once
// Layout type 9: a colour bar, a title and a tappable subtitle (the header's page)
// over a two-column grid of nearly square pictures.

#include "home/GridLayoutCell.h"

namespace ui {
class Label;
}

namespace kvn {

class CollectionViewCell9 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;

protected:
    void setup() override;
    std::optional<ui::Rect> pictureFrame() const override;
};

class LayoutCell9 : public TwoColumnGridCell {
public:
    using TwoColumnGridCell::TwoColumnGridCell;
    static double tileHeight();
    static double calculateHeightLayoutCell(const LayoutSection& section);

    void initHeaderView();
    void updateHeaderView();
    void onSubTitleTapped();

    const std::shared_ptr<ui::View>& verView() const { return verView_; }
    const std::shared_ptr<ui::Label>& titleLbl() const { return titleLbl_; }
    const std::shared_ptr<ui::Label>& subTitleLbl() const { return subTitleLbl_; }

protected:
    void setup() override;
    double sectionHeight(const LayoutSection& section) const override { return calculateHeightLayoutCell(section); }
    // Matches kTop in the source: the grid starts under the 10-point band and the 40-point header.
    double collectionInset() const override { return 50; }
    void willReload() override { updateHeaderView(); }
    ui::Size itemSize(long long index) const override;
    ui::EdgeInsets sectionInset() const override { return {0.5, 0, 0.5, 0}; }

private:
    std::shared_ptr<ui::View> verView_;
    std::shared_ptr<ui::Label> titleLbl_;
    std::shared_ptr<ui::Label> subTitleLbl_;
};

}  // namespace kvn
