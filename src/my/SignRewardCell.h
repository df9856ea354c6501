#pragma once
// The sign-in screen's cumulative-reward cell: "签到拿奖励" over a strip of prize
// tiles (picture, name, days needed) and a bottom line with the prize
// description. A tile or the bottom line reports through the select callback;
// the screen opens the rewards overlay for both. SignCollectionViewCell is one tile.

#include "home/CollectionLayoutCell.h"
#include "platform/foundation/Json.h"
#include "platform/ui/CollectionViewCell.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class SignCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SignCollectionViewCell";
    using ui::CollectionViewCell::CollectionViewCell;

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
};

class SignRewardCell : public CollectionLayoutCell {
public:
    static constexpr const char* kReuseIdentifier = "SignRewardCell";
    static constexpr const char* kBottomPrefix = "Korvena移动用户独享语音奖励";

    using SelectBlock = std::function<void(const std::optional<ui::IndexPath>& indexPath)>;

    static std::shared_ptr<SignRewardCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    using CollectionLayoutCell::CollectionLayoutCell;

    // The strip's height: screen width × 32 / 320 + 85.
    static double stripHeight();
    // The cell's height (the argument is not used).
    static double calculateHeightLayoutCell(const fnd::Json& = {});
    // A tile's size for `count` prizes on a screen `width` wide.
    static ui::Size tileSize(std::size_t count, double width);

    using LayoutCell::relayoutSubViews;
    // Fills the cell from the sign configuration reply.
    void relayoutSubViews(const fnd::Json& reply);
    void bottomBtnCliked();

    void setSignRewardCellSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }
    const fnd::Json& list() const { return list_; }
    const fnd::Json& reply() const { return reply_; }
    const std::shared_ptr<ui::Label>& bottomLab() const { return bottomLab_; }
    const std::shared_ptr<ui::Button>& bottomButton() const { return bottomButton_; }

    int numberOfItemsInSection(ui::CollectionView&, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;

protected:
    void setup() override;
    ui::Size itemSize(long long index) const override;

private:
    std::shared_ptr<ui::Label> bottomLab_;
    std::shared_ptr<ui::Button> bottomButton_;
    SelectBlock selectBlock_;
    fnd::Json reply_ = fnd::Json::object();
    fnd::Json list_ = fnd::Json::array();
};

}  // namespace kvn
