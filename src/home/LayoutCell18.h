#pragma once
// Layout type 18: a column grid of 24-point icons with their titles, a speech
// bubble with the discount text at the icon's upper right, hairlines on the right
// and bottom edges (none at the bottom of the last row). The last row is filled
// up with blank tiles, which are selectable like any tile.

#include "home/ColumnGridCell.h"

namespace ui {
class Label;
}

namespace kvn {

class CollectionViewCell18 : public ui::CollectionViewCell {
public:
    using ui::CollectionViewCell::CollectionViewCell;

    // Shows the item at `row` of a grid of `filledCount` tiles in `columns` columns.
    void fill(const std::shared_ptr<ActivityModel>& item, long long row, long long filledCount, long long columns);

    const std::shared_ptr<ui::View>& centerView() const { return centerView_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& scriptImgView() const { return scriptImgView_; }
    const std::shared_ptr<ui::Label>& scriptLabel() const { return scriptLabel_; }
    const std::shared_ptr<ui::View>& rightLineView() const { return rightLineView_; }
    const std::shared_ptr<ui::View>& bottomLineView() const { return bottomLineView_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> centerView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> scriptImgView_;
    std::shared_ptr<ui::Label> scriptLabel_;
    std::shared_ptr<ui::View> rightLineView_;
    std::shared_ptr<ui::View> bottomLineView_;
};

class LayoutCell18 : public ColumnGridCell {
public:
    using ColumnGridCell::ColumnGridCell;

    // Whether tile `row` of `filledCount` in `columns` columns shows its bottom
    // hairline: real division on the left, whole-number division on the right.
    static bool showsBottomLine(long long row, long long filledCount, long long columns);

protected:
    void setup() override;
    bool fillsLastRow() const override { return true; }
    void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index) override;
};

}  // namespace kvn
