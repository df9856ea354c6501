#pragma once
// The cashier's summary row of kind 3: "总计￥<total>" on the left (15 points in, half
// the screen width less 30 points wide) and "实付￥<amount>" right-aligned, ending 15
// points from the right edge. The first two characters of each are dark grey; the
// rest is grey on the left and red on the right. A 1-point line runs along the
// bottom; the arrow picture is hidden and takes no width.

#include <cstdint>
#include <memory>

#include "pay/PayMethodModel.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

namespace kvn {

class ThirdPayCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ThirdPayCell";
    static constexpr const char* kArrowImage = "UnifiedPay_btn_more";

    static std::shared_ptr<ThirdPayCell> create();
    ThirdPayCell();

    void setCellForModel(const PayMethodModel& model, std::int64_t benefitCount);

    const std::shared_ptr<ui::Label>& leftLab() const { return leftLab_; }
    const std::shared_ptr<ui::Label>& rightLab() const { return rightLab_; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::Label> leftLab_;
    std::shared_ptr<ui::Label> rightLab_;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::shared_ptr<ui::View> lineView_;
};

}  // namespace kvn
