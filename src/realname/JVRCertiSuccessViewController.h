#pragma once
// The real-name result page: the success picture, the name and ID number masked, the
// account's safety level as four coloured bars with an arrow to the safety level page,
// and "确认", which tells the other screens ("updateRealName") and leaves the flow.
// On opening it reloads the account's real-name record ("logonin/getjvruserinfo",
// certification merge of the result page) and evaluates the factors again.

#include "platform/foundation/Json.h"
#include "realname/SafetyLevel.h"
#include "shell/MySuperViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace kvn {

class JVRCertiSuccessViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "JVRCertiSuccessViewController";
    static constexpr const char* kPath = "/app/logonin/getjvruserinfo";

    static std::shared_ptr<JVRCertiSuccessViewController> create();

    // Set by the opener before the push.
    std::optional<std::string> name;
    std::optional<std::string> idNumber;
    std::optional<std::string> backUrl;

    // Where "确认" returns to a web page below: given the screen at position 1 of the
    // stack and backUrl, sets that page's address and answers true when the screen is
    // a web page screen and backUrl lies on its allow-list. Installed by the web layer;
    // without it "确认" returns to the root screen.
    using WebPageReturn = std::function<bool(ui::ViewController& screen, const std::string& url)>;
    static void setWebPageReturn(WebPageReturn hook);

    // ---- masks ----
    // "*" and the name from its second unit on; a surrogate pair at the start is hidden whole.
    static std::string maskedName(const std::optional<std::string>& name);
    // The first two units, 14 asterisks, the last two; one unit shows the asterisks alone.
    static std::string maskedIdNumber(const std::optional<std::string>& idNumber);

    // ---- operations ----
    void getRealNameInfo();
    void getUserInfo();
    void initSafeLevelLabel();
    void createUI();
    void createFirstView();
    void createSecondView();
    void createThirdView();
    void createInfoView();
    void completeBtnClick();
    void arrowBtnClick();

    // ---- state ----
    const std::string& teleString() const { return teleString_; }
    const std::string& idString() const { return idString_; }
    const std::string& faceString() const { return faceString_; }
    const std::string& bankString() const { return bankString_; }
    int safetyLevel() const { return SafetyLevel::of(teleString_, idString_, faceString_, bankString_); }
    const std::vector<std::shared_ptr<ui::View>>& bars() const { return bars_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameValue_; }
    const std::shared_ptr<ui::Label>& idNumberLabel() const { return idValue_; }
    const std::shared_ptr<ui::Button>& completeButton() const { return completeBtn_; }
    const std::shared_ptr<ui::Button>& arrowButton() const { return arrowBtn_; }
    int levelLabelCount() const { return levelLabelCount_; }

    void viewDidLoad() override;

private:
    // The stored record's fields this page reads.
    fnd::Json timeLimit_;
    SafetyFactors factors_;
    std::string teleString_, idString_, faceString_, bankString_;
    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::Label> nameValue_, idValue_, levelLabel_;
    std::shared_ptr<ui::Button> arrowBtn_, completeBtn_;
    std::vector<std::shared_ptr<ui::View>> bars_;
    int levelLabelCount_ = 0;
    double thirdTop_ = 0;
};

}  // namespace kvn
