#pragma once
// The cashier's first row: "商品名称" in bold dark grey at (15, 18) and, 5 points below,
// the order name on one line in a lighter grey, as wide as the cell less 30 points.

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

namespace kvn {

class FirstPayCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "FirstPayCell";
    static constexpr const char* kTitle = "商品名称";

    static std::shared_ptr<FirstPayCell> create();
    FirstPayCell();

    void setCellName(const std::string& name);

    const std::shared_ptr<ui::Label>& titleLab() const { return titleLab_; }
    const std::shared_ptr<ui::Label>& nameLab() const { return nameLab_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::Label> nameLab_;
};

}  // namespace kvn
