#pragma once
// One row of the My page's bottom section (the invite row, the VPN row): icon, text,
// a right-aligned description and an arrow.

#include "platform/ui/CollectionViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class MyBottomCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MyBottomCollectionViewCell";
    // Tags of the VPN row's switch and spinner in the content view.
    static constexpr int kSwitchTag = 10;
    static constexpr int kSpinnerTag = 11;

    explicit MyBottomCollectionViewCell(ui::Rect frame = {}) : ui::CollectionViewCell(frame) {}

    void setCellSelectedColor(bool on);
    // Drops what an earlier use added to the content view (tags 10 and 11).
    void removeRowAccessories();

    const std::shared_ptr<ui::ImageView>& imgTB() const { return imgTB_; }
    const std::shared_ptr<ui::Label>& lblText() const { return lblText_; }
    const std::shared_ptr<ui::Label>& lblDescription() const { return lblDescription_; }
    const std::shared_ptr<ui::ImageView>& imgJT() const { return imgJT_; }
    bool selectedColorOn() const { return selectedColorOn_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> imgTB_, imgJT_;
    std::shared_ptr<ui::Label> lblText_, lblDescription_;
    bool selectedColorOn_ = false;
};

}  // namespace kvn
