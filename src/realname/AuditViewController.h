#pragma once
// The manual review page ("人工审核"): the activation of `mobile` is with manual review
// and the result comes by text message; "返回首页" pops to the root of the stack. Sends
// no request and stores nothing.

#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kvn {

class AuditViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "AuditViewController";

    static std::shared_ptr<AuditViewController> create();

    // The number that was submitted; set by the opener.
    std::optional<std::string> mobile;

    // "号码" + mobile + "已提交审核" (a missing number written as "%@" writes it).
    static std::string bannerText(const std::optional<std::string>& mobile);
    void backHomeClick();

    const std::shared_ptr<ui::Label>& bannerLabel() const { return banner_; }
    const std::shared_ptr<ui::Button>& backHomeButton() const { return backHome_; }

    void viewDidLoad() override;

private:
    std::shared_ptr<ui::Label> banner_;
    std::shared_ptr<ui::Button> backHome_;
};

}  // namespace kvn
