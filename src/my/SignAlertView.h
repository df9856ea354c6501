#pragma once
// The sign-in screen's pop-up: a white box with a text and one or two buttons
// over a dimmed screen. Type 1 states the reward rules, type 2 the prize of a
// tapped gift day. Only a button closes it; it is made for every opening.

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kvn {

class SignAlertView : public ui::View {
public:
    static constexpr const char* kRulesText = "签到的奖励自动到账，\n当月有效。不可互转，不可转增。";

    using ButtonBlock = std::function<void(ui::View& sender)>;

    static std::shared_ptr<SignAlertView> initWithFrame(ui::Rect frame);
    explicit SignAlertView(ui::Rect frame) : ui::View(frame) {}

    // 1: the rules with "确定"; 2: promptInfoStr with "确定". Other types change nothing.
    void setSignDefaultWithType(int type);
    void show(ButtonBlock block);
    void btnCliked(ui::View& sender);

    int type = 0;
    std::optional<std::string> promptInfoStr;
    std::string title;
    std::string cancelBtnTitle;
    std::string otherBtnTitle;
    ui::Color titleColor = ui::Color::hex(0x333333);
    ui::Color cancelBtnColor = ui::Color::hex(0x333333);
    ui::Color otherBtnColor = ui::Color::hex(0x333333);
    double alertWidth = 280;
    double alertHeight = 180;
    double titleHeight = 130;
    double titleFont = 16;
    double cancelOtherFont = 16;

    const std::shared_ptr<ui::View>& alertView() const { return alertView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const std::shared_ptr<ui::View>& dimView() const { return dimView_; }

protected:
    void setup() override;

private:
    ButtonBlock btnBlock_;
    std::shared_ptr<ui::View> dimView_;
    std::shared_ptr<ui::View> alertView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};

}  // namespace kvn
