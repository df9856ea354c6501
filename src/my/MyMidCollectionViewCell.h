#pragma once
// One tile of the My page: icon, name, description, a VIP mark and the discount
// ribbon (a corner triangle with a turned label) added above the content.

#include "platform/ui/CollectionViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class TrangleCustomView;

class MyMidCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MyMidCollectionViewCell";
    // The label's turn on the left corner and on the right corner.
    static constexpr double kLeftAngle = -0.7053981633974483;   // -pi/4 + 0.08
    static constexpr double kRightAngle = 0.8653981633974482;   //  pi/4 + 0.08

    explicit MyMidCollectionViewCell(ui::Rect frame = {}) : ui::CollectionViewCell(frame) {}

    // A selected background of the cell's bounds: RGB 239 when on, white when off.
    void setCellSelectedColor(bool on);

    const std::shared_ptr<ui::ImageView>& imgTB() const { return imgTB_; }
    const std::shared_ptr<ui::Label>& lblName() const { return lblName_; }
    const std::shared_ptr<ui::Label>& lblDescription() const { return lblDescription_; }
    const std::shared_ptr<ui::ImageView>& vipmemberImg() const { return vipmemberImg_; }
    const std::shared_ptr<TrangleCustomView>& colorBgView() const { return colorBgView_; }
    void setColorBgView(std::shared_ptr<TrangleCustomView> view) { colorBgView_ = std::move(view); }
    const std::shared_ptr<ui::Label>& colorLbl() const { return colorLbl_; }
    bool selectedColorOn() const { return selectedColorOn_; }
    // The discount ribbon `corner` in the tile's left or right top corner (a tile
    // `tileWidth` wide), its label turned along it; both shown, the label on top.
    void showDiscountCorner(const std::shared_ptr<TrangleCustomView>& corner, bool left, double tileWidth);

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imgTB_, vipmemberImg_;
    std::shared_ptr<ui::Label> lblName_, lblDescription_, colorLbl_;
    std::shared_ptr<TrangleCustomView> colorBgView_;
    bool selectedColorOn_ = false;
};

}  // namespace kvn
