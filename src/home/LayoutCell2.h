#pragma once
// Layout types 2 and 7: a 94-point strip of small pictures with their titles,
// sharing the width for up to four items, a quarter each and scrolling sideways
// for more, with arrows that hint at items beyond an edge. No header.

#include "home/CollectionLayoutCell.h"

namespace ui {
class Label;
}

namespace kvn {

class CollectionViewCell2 : public ui::CollectionViewCell {
public:
    using ui::CollectionViewCell::CollectionViewCell;
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
};

class LayoutCell2 : public CollectionLayoutCell {
public:
    static constexpr double kHeight = 94;
    // Content beyond an edge that shows its arrow.
    static constexpr double kArrowMargin = 23;

    using CollectionLayoutCell::CollectionLayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    void scrollViewDidScroll(ui::ScrollView& view) override;

    const std::shared_ptr<ui::ImageView>& leftScrollImgeV() const { return leftScrollImgeV_; }
    const std::shared_ptr<ui::ImageView>& rightScrollImgeV() const { return rightScrollImgeV_; }

protected:
    void setup() override;
    ui::Size itemSize(long long index) const override;
    void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index) override;

private:
    std::shared_ptr<ui::ImageView> leftScrollImgeV_;
    std::shared_ptr<ui::ImageView> rightScrollImgeV_;
};

}  // namespace kvn
