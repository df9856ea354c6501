#pragma once
// Layout type 14: a column grid of pictures, each with hairlines on its right and
// bottom edges and, when the item has a discount text, the corner tag: a
// triangle in the top-left (position 0) or top-right corner with the text turned
// across it.

#include "home/ColumnGridCell.h"

namespace ui {
class Label;
}

namespace kvn {

class TrangleCustomView;

class CollectionViewCell14 : public ui::CollectionViewCell {
public:
    static constexpr double kLeftAngle = -0.7053981633974483;
    static constexpr double kRightAngle = 0.8653981633974482;

    using ui::CollectionViewCell::CollectionViewCell;

    // Shows the item in a tile `tileWidth` wide (W / C).
    void fill(const std::shared_ptr<ActivityModel>& item, double tileWidth);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& rightLineView() const { return rightLineView_; }
    const std::shared_ptr<ui::View>& bottomLineView() const { return bottomLineView_; }
    const std::shared_ptr<TrangleCustomView>& colorBgView() const { return colorBgView_; }
    const std::shared_ptr<ui::Label>& colorLbl() const { return colorLbl_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> rightLineView_;
    std::shared_ptr<ui::View> bottomLineView_;
    std::shared_ptr<TrangleCustomView> colorBgView_;
    std::shared_ptr<ui::Label> colorLbl_;
};

class LayoutCell14 : public ColumnGridCell {
public:
    using ColumnGridCell::ColumnGridCell;

protected:
    void setup() override;
    void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index) override;
};

}  // namespace kvn
