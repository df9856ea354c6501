#pragma once
// The sign-in screen's header: a strip with one item per day of the current
// month (gift days as gift buttons, other days as numbers, red when signed, the
// month's name over today), the total text with its "规则" button, and the sign
// button with its flip and flying "+1". It is handed the sign record and reports
// taps through three callbacks; it sends nothing itself.

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/ui/View.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
class ScrollView;
}  // namespace ui

namespace kvn {

class SignView : public ui::View {
public:
    static constexpr double kStripHeight = 95;
    static constexpr double kTallHeight = 225;
    static constexpr double kShortHeight = 188;
    static constexpr double kGateSeconds = 5;
    static constexpr double kFlipSeconds = 0.2;
    static constexpr double kPerspective = -0.002;

    using SenderBlock = std::function<void(ui::View& sender)>;
    using GiftBlock = std::function<void(ui::View& sender, const std::string& prizeInfo)>;
    // A 4 × 4 matrix of doubles, row-major, as the sign button's layer holds it.
    using Transform3D = std::array<double, 16>;

    static std::shared_ptr<SignView> initWithFrame(ui::Rect frame);
    explicit SignView(ui::Rect frame) : ui::View(frame) {}

    // The identity with the perspective entry m34 = -0.002.
    static Transform3D perspectiveIdentity();
    // `t` rotated by `angle` about the x axis (the layer's own rotation, applied first).
    static Transform3D rotatedAboutX(const Transform3D& t, double angle);

    // The position of day `day` in "signDayList" when it is a gift day: the walk
    // stops at the first larger entry.
    static std::optional<std::size_t> giftIndex(const fnd::Json& signDayList, int day);
    // Whether `day` is in "signTimeList": the walk stops at the first entry not smaller.
    static bool isSignedDay(const fnd::Json& signTimeList, int day);
    // "signDay"/"signTime" as an integer: a number's or a text's leading integer value; 0 otherwise.
    static long long dayOf(const fnd::Json& entry, const char* key);
    // The total text for a record, and whether the rules button shows: "allPrizeInfo"
    // as it is, else the composed text when logged in with a record, else "".
    static std::string totalTextFor(const fnd::Json& signDic, bool loggedIn);

    void setSignDic(const fnd::Json& signDic);
    const fnd::Json& signDic() const { return signDic_; }
    void signAnimateWithSignBtn();
    void showAddLab();
    void setScrollCurDay(ui::Point origin);
    void signBtnCliked(ui::View& sender);
    void giftBtnCliked(ui::View& sender);
    void promptBtnCliked(ui::View& sender);

    bool closeSignBtn() const { return closeSignBtn_; }
    void setCloseSignBtn(bool on) { closeSignBtn_ = on; }
    void setSignBtnBlock(SenderBlock block) { signBtnBlock_ = std::move(block); }
    void setPromptBtnBlock(SenderBlock block) { promptBtnBlock_ = std::move(block); }
    void setGiftBtnBlock(GiftBlock block) { giftBtnBlock_ = std::move(block); }

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& scrollBackgroundView() const { return scrollBackgroundView_; }
    const std::shared_ptr<ui::Label>& totalLab() const { return totalLab_; }
    const std::shared_ptr<ui::Button>& promptBtn() const { return promptBtn_; }
    const std::shared_ptr<ui::Button>& signBtn() const { return signBtn_; }
    const std::shared_ptr<ui::Label>& addLab() const { return addLab_; }
    const std::shared_ptr<ui::Label>& monthLabel() const { return monthLabel_; }
    bool isTodaySign() const { return isTodaySign_; }
    // The transform last given to the sign button's layer.
    const Transform3D& layerTransform() const { return layerTransform_; }

protected:
    void setup() override;

private:
    std::shared_ptr<SignView> self();
    void flip(int remaining);
    // The steps of setSignDic: the total text (returned) and the button under it; the
    // day the strip centres; one day of the strip; the month over today; the strip of
    // the month's days (returns today's origin).
    std::string showTotal();
    fnd::Date signDate() const;
    std::shared_ptr<ui::View> dayItem(int day, std::optional<std::size_t> gift, bool isSigned);
    void showMonthAbove(const ui::View& today, int month);
    ui::Point layOutDays(const fnd::Date& date);

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> scrollBackgroundView_;
    std::shared_ptr<ui::Label> totalLab_;
    std::shared_ptr<ui::Button> promptBtn_;
    std::shared_ptr<ui::Button> signBtn_;
    std::shared_ptr<ui::Label> monthLabel_;
    bool isTodaySign_ = false;
    Transform3D rotationAndPerspectiveTransform_ = perspectiveIdentity();
    Transform3D layerTransform_ = perspectiveIdentity();
    std::shared_ptr<ui::Label> addLab_;
    bool closeSignBtn_ = false;
    SenderBlock signBtnBlock_;
    SenderBlock promptBtnBlock_;
    GiftBlock giftBtnBlock_;
    fnd::Json signDic_ = fnd::Json::object();
};

}  // namespace kvn
