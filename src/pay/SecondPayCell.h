#pragma once
// A pay option of the cashier, left to right: its icon (15 points in, centred
// vertically), its name in black at (66, 24) with the detail line in grey 5 points
// below, the promotion text in red at 169 points (centred vertically) with the hint
// "仅限首单" under it (hidden unless the model asks for it), the selection mark
// ("UnifiedPay_sel" or "UnifiedPay_unSel", 22 × 22, 15 points from the right edge), and
// a 1-point line along the bottom.

#include <memory>

#include "pay/PayMethodModel.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

namespace kvn {

class SecondPayCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SecondPayCell";
    static constexpr const char* kHint = "仅限首单";
    static constexpr const char* kSelectedImage = "UnifiedPay_sel";
    static constexpr const char* kUnselectedImage = "UnifiedPay_unSel";

    static std::shared_ptr<SecondPayCell> create();
    SecondPayCell();

    void setCellForModel(const PayMethodModel& model, bool selectBl);

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& titleLab() const { return titleLab_; }
    const std::shared_ptr<ui::Label>& detailLab() const { return detailLab_; }
    const std::shared_ptr<ui::Label>& benefitLab() const { return benefitLab_; }
    const std::shared_ptr<ui::Label>& hintLab() const { return hintLab_; }
    const std::shared_ptr<ui::ImageView>& selectView() const { return selectView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    // The picture names shown now.
    const std::string& iconName() const { return iconName_; }
    const std::string& selectImageName() const { return selectName_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::Label> detailLab_;
    std::shared_ptr<ui::Label> benefitLab_;
    std::shared_ptr<ui::Label> hintLab_;
    std::shared_ptr<ui::ImageView> selectView_;
    std::shared_ptr<ui::View> lineView_;
    std::string iconName_;
    std::string selectName_;
};

}  // namespace kvn
