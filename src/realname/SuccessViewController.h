#pragma once
// The activation submit page ("认证结果"): the documents have passed; it shows the number
// and its tariff (fetched on every appearance, "selectnetwork/getuserinfo") and on
// "提交" sends the ActivationOrder: the activation of the number
// ("selectnetwork/userActive") or, with an order number, the modification of that
// order ("selectnetwork/updateOrder"). An accepted order opens the manual review page;
// anything else shows the hint "网络原因，请稍后再试". "返回首页" pops to the root.
//
// The opener sets every text before the page loads; no flow of the app opens it.

#include "platform/foundation/Json.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace kvn {

// What "提交" sends, in the two forms the server takes. Every value is written as
// "%@" writes it ("(null)" for one that is not set), always as a JSON text.
struct ActivationOrder {
    std::optional<std::string> deviceNumber, iccId, name, mobile, imgPath, certNumber, certAddr, faceMark;
    std::optional<std::string> modifyOrder;
    // The customer id of the stored login (the modification form only).
    std::optional<std::string> custId;

    // An order number of at least one character makes it a modification.
    bool isModification() const;
    // "/app/selectnetwork/updateOrder" or "/app/selectnetwork/userActive".
    std::string path() const;
    // {"userActive":[{...}]} or {"orderModify":{...}}, keys in the server's order.
    fnd::Json body() const;
    fnd::Json activationForm() const;
    fnd::Json modificationForm() const;
};

class SuccessViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "SuccessViewController";
    static constexpr const char* kTariffPath = "/app/selectnetwork/getuserinfo";
    static constexpr const char* kFailureHint = "网络原因，请稍后再试";
    static constexpr int kNumberTag = 1000;
    static constexpr int kTariffTag = 1001;

    static std::shared_ptr<SuccessViewController> create();

    // ---- set by the opener ----
    std::optional<std::string> deviceNumber, iccId, name, mobile, imgPath, certNumber, certAddr, faceMark;
    std::optional<std::string> modifyOrder;
    // ---- fetched by the page ----
    std::optional<std::string> prodOfferName;

    // The order as "提交" sends it now.
    ActivationOrder activationOrder() const;
    static fnd::Json tariffBody(const std::optional<std::string>& deviceNumber);

    void getUserInfo();
    void submitClick();
    void backHomeClick();

    // ---- views ----
    const std::shared_ptr<ui::Label>& numberLabel() const { return numberLabel_; }
    const std::shared_ptr<ui::Label>& tariffLabel() const { return tariffLabel_; }
    const std::shared_ptr<ui::Button>& submitButton() const { return submit_; }
    const std::shared_ptr<ui::Button>& backHomeButton() const { return backHome_; }
    bool isSubmitting() const { return submitting_; }
    bool isFetchingTariff() const { return fetches_ > 0; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<ui::Label> numberLabel_, tariffLabel_;
    std::shared_ptr<ui::Button> submit_, backHome_;
    bool submitting_ = false;
    int fetches_ = 0;
};

// The header bar and the status banner of the submit and review pages: a 64-point bar
// drawn with the pattern picture "background" and the centred white title (no back
// button), then a banner as wide as the screen and 24/75 of it high with `picture`, the
// white heading and below it the white text, wrapping.
struct ActivationResultHeader {
    double bottom = 0;               // of the banner
    std::shared_ptr<ui::Label> text;  // the banner's text
};
ActivationResultHeader addActivationResultHeader(ui::View& view, const std::string& title, const std::string& picture,
                                                 const std::string& heading, const std::string& text,
                                                 double textLineSpacing = 0);
// The pages' font size: one point larger on screens wider than 320 points.
double activationFontSize(double narrowSize);

}  // namespace kvn
