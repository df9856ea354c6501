#pragma once
// Layout type 10: a two-column list of 72-point entries: a small icon, a title and
// a second line (the display name while logged in, else the introduction).

#include "home/GridLayoutCell.h"

namespace ui {
class Label;
}

namespace kvn {

class CollectionViewCell10 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;
    const std::shared_ptr<ui::Label>& titleLbl() const { return titleLbl_; }
    const std::shared_ptr<ui::Label>& subTitleLbl() const { return subTitleLbl_; }

protected:
    void setup() override;
    std::optional<ui::Rect> pictureFrame() const override { return ui::Rect::make(16, 18, 24, 24); }

private:
    std::shared_ptr<ui::Label> titleLbl_;
    std::shared_ptr<ui::Label> subTitleLbl_;
};

class LayoutCell10 : public TwoColumnGridCell {
public:
    using TwoColumnGridCell::TwoColumnGridCell;
    static double calculateHeightLayoutCell(const LayoutSection& section);

    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;

protected:
    void setup() override;
    double sectionHeight(const LayoutSection& section) const override { return calculateHeightLayoutCell(section); }
    ui::Size itemSize(long long index) const override;
    ui::EdgeInsets sectionInset() const override { return {8, 0, 0.5, 0}; }
    void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index) override;
};

}  // namespace kvn
