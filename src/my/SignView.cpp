/*
 * Draws the sign-in header: a horizontally scrolling strip with one item per day of the current
 * month, a total line with a rules button, and the sign button with its flip and "+1" animation.
 * setSignDic drives everything. It stores the reply, sets the total text and the button's
 * position, and rebuilds the strip from signDayList and signTimeList for the month of systemTime.
 * It then enables the button only if today is unsigned, scrolls toward today and sets the view's
 * height. Taps on the sign button, a gift day and the rules button go to their callbacks.
 * signAnimateWithSignBtn plays the success animation as four chained half-turn flips.
 */
#include "my/SignView.h"

#include "core/JsonFields.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"

#include <cmath>
#include <numbers>

namespace kvn {

namespace {

constexpr uint32_t kBackground = 0x39404D;
constexpr double kEdgeGap = 25;
constexpr double kGapAfterNumber = 25;
constexpr double kGapAfterGift = 18;
// The sign button's top: 157 when a total text is shown, 120 when there is none.
constexpr double kButtonTopTall = 157;
constexpr double kButtonTopShort = 120;
// Spring constants for the "+1" animation.
constexpr double kSpringDamping = 0.5;
constexpr double kSpringVelocity = 10;
// The three placeholders are the days signed so far, the days still needed and the prize detail.
constexpr const char* kTotalPattern = "本月已签到%@天，再签到%@天可获得%@";

ui::Color rgb(int r, int g, int b) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0); }
const ui::Color kGrey = rgb(208, 208, 208);
const ui::Color kSignedRed = rgb(255, 98, 98);
const ui::Color kDayGrey = rgb(153, 153, 153);

// "data" / `key` when it is an array; an empty array otherwise.
const fnd::Json& listOf(const fnd::Json& signDic, const char* key) {
    // The empty array is static, so the returned reference stays valid after the call.
    static const fnd::Json empty = fnd::Json::array();
    const fnd::Json* data = jsonMember(signDic, "data");
    const fnd::Json* list = data ? jsonMember(*data, key) : nullptr;
    return list && list->is_array() ? *list : empty;
}

// This is the main screen's width, not this view's.
double screenWidth() { return ui::Screen::main().size().width; }

}  // namespace

std::shared_ptr<SignView> SignView::initWithFrame(ui::Rect frame) { return ui::View::make<SignView>(frame); }

// Needs the view to be owned by a shared_ptr, as initWithFrame makes it.
std::shared_ptr<SignView> SignView::self() { return std::static_pointer_cast<SignView>(shared_from_this()); }

SignView::Transform3D SignView::perspectiveIdentity() {
    // The matrix is stored row by row, so index 11 (row 2, column 3) is the m34 slot that holds
    // the perspective term.
    Transform3D t{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    t[2 * 4 + 3] = kPerspective;  // m34
    return t;
}

SignView::Transform3D SignView::rotatedAboutX(const Transform3D& t, double angle) {
    // The rotation comes first: R · t, with R rotating about x in row-vector form.
    const double c = std::cos(angle), s = std::sin(angle);
    // For the angle π used by flip, c = −1 and s ≈ 0. The y and z rows change sign, which is one
    // half-turn about x.
    const Transform3D r{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    Transform3D out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += r[i * 4 + k] * t[k * 4 + j];
            out[i * 4 + j] = sum;
        }
    return out;
}

// An integer is returned as it is, and a finite floating value under 1e15 is truncated toward
// zero, so 12.9 gives 12. A string goes through integerValue. Anything missing, out of range or of
// another type gives 0.
long long SignView::dayOf(const fnd::Json& entry, const char* key) {
    const fnd::Json* value = jsonMember(entry, key);
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<long long>();
    if (value->is_number()) {
        const double d = value->get<double>();
        return std::isfinite(d) && std::fabs(d) < 1e15 ? static_cast<long long>(d) : 0;
    }
    if (value->is_string()) return fnd::integerValue(value->get_ref<const std::string&>());
    return 0;
}

// The list must be sorted by signDay, because the search stops at the first larger day. With days
// [3, 7, 15], day 7 gives index 1, while day 5 stops at 7 and gives no index.
std::optional<std::size_t> SignView::giftIndex(const fnd::Json& signDayList, int day) {
    if (!signDayList.is_array()) return std::nullopt;
    for (std::size_t i = 0; i < signDayList.size(); ++i) {
        const long long listed = dayOf(signDayList[i], "signDay");
        if (listed == day) return i;
        if (listed > day) return std::nullopt;
    }
    return std::nullopt;
}

// This also expects an ascending list: the first entry at or past the day decides the answer.
bool SignView::isSignedDay(const fnd::Json& signTimeList, int day) {
    if (!signTimeList.is_array()) return false;
    for (const auto& entry : signTimeList) {
        const long long listed = dayOf(entry, "signTime");
        if (listed >= day) return listed == day;
    }
    return false;
}

std::string SignView::totalTextFor(const fnd::Json& signDic, bool loggedIn) {
    const fnd::Json* all = jsonMember(signDic, "allPrizeInfo");
    // An allPrizeInfo that is present and not an empty string wins outright and is described as it
    // is, even when it is not a string.
    if (all && !(all->is_string() && all->get_ref<const std::string&>().empty())) return fnd::describe(*all);
    // The composed sentence is used only for a logged-in user whose reply has at least two keys;
    // otherwise the result is empty.
    if (loggedIn && signDic.is_object() && signDic.size() >= 2) {
        const fnd::Json* detail = jsonMember(signDic, "prizeDetail");
        const auto arg = [&](const char* key) -> fnd::FormatArg {
            const fnd::Json* value = jsonMember(signDic, key);
            return value ? fnd::FormatArg(*value) : fnd::FormatArg();
        };
        return fnd::format(kTotalPattern, arg("dayNumSum"), arg("recentDay"),
                           detail ? fnd::FormatArg(*detail) : fnd::FormatArg(""));
    }
    return "";
}

void SignView::setup() {
    ui::View::setup();
    const double width = bounds().width();
    setBackgroundColor(ui::Color::hex(kBackground));

    scrollView_ = ui::ScrollView::create(ui::Rect::make(0, 0, width, kStripHeight));
    scrollView_->setBounces(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setPagingEnabled(false);
    scrollView_->setBackgroundColor(ui::Color::clear());
    addSubview(scrollView_);
    scrollBackgroundView_ = ui::View::create(ui::Rect::make(0, 0, width, kStripHeight));
    scrollBackgroundView_->setBackgroundColor(ui::Color::clear());
    scrollView_->addSubview(scrollBackgroundView_);

    // The total label is 280 wide on screens wider than 320, otherwise 230. Its height stays 0
    // until showTotal measures it.
    const double totalWidth = screenWidth() > 320 ? 280 : 230;
    totalLab_ = ui::Label::create(ui::Rect::make((width - totalWidth) / 2, kStripHeight + 4, totalWidth, 0));
    totalLab_->setTextColor(kGrey);
    totalLab_->setFont(ui::Font::system(13));
    totalLab_->setTextAlignment(ui::TextAlignment::Center);
    totalLab_->setNumberOfLines(0);
    addSubview(totalLab_);

    // The rules button sits at the right end of the total text's line.
    promptBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - 44, kStripHeight + 2, 36, 20));
    promptBtn_->setTitle(std::string("规则"));
    promptBtn_->setTitleColor(ui::Color::white());
    promptBtn_->setFont(ui::Font::system(12));
    promptBtn_->setHidden(true);
    const std::weak_ptr<SignView> weak = self();
    promptBtn_->addTarget(
        [weak](ui::Control& sender) {
            if (auto view = weak.lock()) view->promptBtnCliked(sender);
        },
        ui::ControlEventTouchUpInside);
    addSubview(promptBtn_);

    signBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make((width - 125) / 2, kButtonTopTall, 125, 44));
    signBtn_->setBackgroundImage(ui::Image::named("sign_no_nor"));
    signBtn_->setBackgroundImage(ui::Image::named("sign_no_pre"), ui::ControlStateHighlighted);
    // The disabled state keeps the normal image but shows "签到成功"; the button is disabled once
    // today is signed.
    signBtn_->setBackgroundImage(ui::Image::named("sign_no_nor"), ui::ControlStateDisabled);
    signBtn_->setTitle(std::string("签到领奖励"));
    signBtn_->setTitle(std::string("签到成功"), ui::ControlStateDisabled);
    signBtn_->setTitleColor(ui::Color::hex(0xFFFFFF));
    signBtn_->setFont(ui::Font::system(16));
    signBtn_->addTarget(
        [weak](ui::Control& sender) {
            if (auto view = weak.lock()) view->signBtnCliked(sender);
        },
        ui::ControlEventTouchUpInside);
    addSubview(signBtn_);
    // Both transforms start at the perspective identity, and each flip compounds another half-turn
    // onto them.
    rotationAndPerspectiveTransform_ = perspectiveIdentity();
    layerTransform_ = perspectiveIdentity();

    addLab_ = ui::Label::create();
    addLab_->setTextColor(ui::Color::hex(0xF64141));
    addLab_->setFont(ui::Font::system(17));
    addLab_->setTextAlignment(ui::TextAlignment::Left);
    addLab_->setText("+1");
    addLab_->sizeToFit();
    addLab_->setAlpha(0);
    const ui::Rect button = signBtn_->frame();
    const ui::Size size = addLab_->frame().size;
    // The "+1" sits just left of the button's left edge, 10 points below its top. Each animation
    // returns it to this frame.
    addLab_->setFrame(ui::Rect::make(button.x() - size.width, button.y() + 10, size.width, size.height));
    addSubview(addLab_);
}

void SignView::setSignDic(const fnd::Json& signDic) {
    signDic_ = signDic.is_object() ? signDic : fnd::Json::object();
    const std::string total = showTotal();
    const ui::Point todayOrigin = layOutDays(signDate());
    // isTodaySign_ is set by layOutDays, so this line must come after it.
    signBtn_->setEnabled(!isTodaySign_);
    setScrollCurDay(todayOrigin);
    ui::Rect own = frame();
    // The view is tall when a total text is shown and short when there is none.
    own.size.height = total.empty() ? kShortHeight : kTallHeight;
    setFrame(own);
}

std::string SignView::showTotal() {
    const bool loggedIn = UserLoginDataManager::isLogin();
    const std::string total = totalTextFor(signDic_, loggedIn);
    const fnd::Json* all = jsonMember(signDic_, "allPrizeInfo");
    // Only the sentence composed from kTotalPattern gets two styles; an allPrizeInfo text is shown
    // plainly.
    const bool composed = !total.empty() && !(all && !(all->is_string() && all->get_ref<const std::string&>().empty()));
    if (composed) {
        // The prize detail at the end stands out.
        const fnd::Json* detail = jsonMember(signDic_, "prizeDetail");
        // Without prizeDetail the tail is 0, and the whole sentence stays grey at 13 points.
        const std::size_t tail = detail ? fnd::utf16Length(fnd::describe(*detail)) : 0;
        const std::size_t length = fnd::utf16Length(total);
        ui::AttributedText text(total);
        text.addColor(0, length - tail, kGrey).addFont(0, length - tail, ui::Font::system(13));
        text.addColor(length - tail, tail, ui::Color::white()).addFont(length - tail, tail, ui::Font::system(15));
        totalLab_->setAttributedText(text);
    } else {
        totalLab_->setText(total);
    }
    promptBtn_->setHidden(total.empty());
    ui::Rect totalFrame = totalLab_->frame();
    totalFrame.size.height =
        total.empty() ? 0 : ui::TextMeasure::sizeOfText(total, ui::Font::system(15), totalFrame.width()).height;
    totalLab_->setFrame(totalFrame);
    ui::Rect button = signBtn_->frame();
    button.origin.y = total.empty() ? kButtonTopShort : kButtonTopTall;
    signBtn_->setFrame(button);
    return total;
}

fnd::Date SignView::signDate() const {
    // The server's when it reads, else now.
    const auto calendar = fnd::Calendar::current();
    // The time is read in the current calendar's time zone and locale. A missing, non-string or
    // unparseable value falls back to now.
    const fnd::DateFormatter reader("yyyy-MM-dd HH:mm:ss", calendar.timeZone(), calendar.locale());
    const fnd::Json* time = jsonMember(signDic_, "systemTime");
    std::optional<fnd::Date> parsed;
    if (time && time->is_string()) parsed = reader.date(time->get_ref<const std::string&>());
    return parsed.value_or(fnd::Date::now());
}

std::shared_ptr<ui::View> SignView::dayItem(int day, std::optional<std::size_t> gift, bool isSigned) {
    // A gift day becomes a picture button tagged with its index in signDayList instead of a
    // number. The button is 22 high, and as wide as the picture, or 22 when there is no picture.
    if (gift) {
        auto button = ui::Button::create(ui::ButtonType::Custom);
        const auto picture = ui::Image::named("signGift");
        button->setBackgroundImage(picture);
        button->setTag(static_cast<int>(*gift));
        const std::weak_ptr<SignView> weak = self();
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto view = weak.lock()) view->giftBtnCliked(sender);
            },
            ui::ControlEventTouchUpInside);
        button->setFrame(ui::Rect::make(0, 0, picture ? picture->size().width : 22, 22));
        return button;
    }
    auto label = ui::Label::create();
    label->setText(fnd::format("%d", day));
    label->setFont(ui::Font::system(17));
    label->setTextAlignment(ui::TextAlignment::Left);
    // A signed day's number is red; any other day's is grey.
    label->setTextColor(isSigned ? kSignedRed : kDayGrey);
    label->sizeToFit();
    return label;
}

void SignView::showMonthAbove(const ui::View& today, int month) {
    monthLabel_ = ui::Label::create();
    monthLabel_->setText(fnd::format("%ld月", static_cast<long>(month)));
    monthLabel_->setTextColor(kSignedRed);
    monthLabel_->setFont(ui::Font::system(14));
    monthLabel_->setTextAlignment(ui::TextAlignment::Center);
    monthLabel_->sizeToFit();
    const ui::Size label = monthLabel_->frame().size;
    // The month label, such as "6月", is centred over today's item at y 22, inside the strip's
    // content.
    monthLabel_->setFrame(ui::Rect::make(today.frame().midX() - label.width / 2, 22, label.width, label.height));
    scrollBackgroundView_->addSubview(monthLabel_);
}

ui::Point SignView::layOutDays(const fnd::Date& date) {
    // The whole content view is replaced on each call, which drops the old day items and the old
    // month label.
    scrollBackgroundView_->removeFromSuperview();
    scrollBackgroundView_ = ui::View::create(ui::Rect::make(0, 0, bounds().width(), kStripHeight));
    scrollBackgroundView_->setBackgroundColor(ui::Color::clear());
    scrollView_->addSubview(scrollBackgroundView_);
    monthLabel_.reset();

    const auto calendar = fnd::Calendar::current();
    const auto parts = calendar.components(date);
    const int days = calendar.numberOfDaysInMonth(date);
    const int month = parts.month.value_or(1);
    // Missing calendar components fall back to month 1 and day 1.
    const int today = parts.day.value_or(1);
    const fnd::Json& gifts = listOf(signDic_, "signDayList");
    const fnd::Json& signedDays = listOf(signDic_, "signTimeList");
    std::shared_ptr<ui::View> previous;
    bool previousIsGift = false;
    ui::Point todayOrigin{0, 0};
    isTodaySign_ = false;
    for (int day = 1; day <= days; ++day) {
        const auto gift = giftIndex(gifts, day);
        const bool isSigned = isSignedDay(signedDays, day);
        const auto item = dayItem(day, gift, isSigned);
        const ui::Size size = item->frame().size;
        // The first item starts at 25. Each later item follows 18 points after a gift or 25 after
        // a number. For example, a 9-wide day 1 at 25 ends at 34, so day 2 starts at 59.
        const double x = previous ? previous->frame().maxX() + (previousIsGift ? kGapAfterGift : kGapAfterNumber)
                                  : kEdgeGap;
        // Each item is centred vertically in the strip.
        item->setFrame(ui::Rect::make(x, (kStripHeight - size.height) / 2, size.width, size.height));
        scrollBackgroundView_->addSubview(item);
        // Today's item decides isTodaySign_, carries the month label and gives the origin returned
        // for scrolling.
        if (day == today) {
            isTodaySign_ = isSigned;
            showMonthAbove(*item, month);
            todayOrigin = item->frame().origin;
        }
        previous = item;
        previousIsGift = gift.has_value();
    }
    // The content is as wide as its days; the strip knows it before the scroll rule reads it.
    const double contentWidth = previous ? previous->frame().maxX() + kEdgeGap : bounds().width();
    scrollBackgroundView_->setFrame(ui::Rect::make(0, 0, contentWidth, kStripHeight));
    scrollView_->setContentSize({contentWidth, kStripHeight});
    return todayOrigin;
}

void SignView::setScrollCurDay(ui::Point origin) {
    const double screen = screenWidth();
    const double half = screen / 2;
    const double contentWidth = scrollBackgroundView_->frame().width();
    const double x = origin.x;
    // Today is centred when it lies past half a screen and there is room after it. The offset is
    // set on a later turn of the main loop. For example, screen 375, content 1200 and x 600 give
    // offset 412.5. With x 1000, the sum 1000 + 187.5 reaches 1200, so the strip scrolls to its
    // end at 825 instead. A day in the first half screen leaves the offset as it was.
    if (x > half && x + half <= contentWidth) {
        const std::weak_ptr<SignView> weak = self();
        fnd::RunLoop::main().post([weak, x, half] {
            auto view = weak.lock();
            if (!view) return;
            view->scrollView_->setContentOffset({x - half, view->scrollView_->contentOffset().y});
        });
    } else if (x + half >= contentWidth) {
        scrollView_->setContentOffset({contentWidth - screen, scrollView_->contentOffset().y});
    }
}

void SignView::signBtnCliked(ui::View& sender) {
    // While the gate is closed, taps are ignored. The gate closes only when a callback exists.
    if (closeSignBtn_) return;
    if (signBtnBlock_) {
        closeSignBtn_ = true;
        signBtnBlock_(sender);
    }
    // The gate reopens on the main loop, whatever happened meanwhile.
    const std::weak_ptr<SignView> weak = self();
    // The timer is scheduled on every tap that passes the gate, even when no callback ran.
    fnd::RunLoop::main().performAfter(kGateSeconds, [weak] {
        if (auto view = weak.lock()) view->closeSignBtn_ = false;
    });
}

void SignView::giftBtnCliked(ui::View& sender) {
    // Without a callback, a gift tap does nothing.
    if (!giftBtnBlock_) return;
    const fnd::Json& gifts = listOf(signDic_, "signDayList");
    const int tag = sender.tag();
    std::string prize;
    // A tag outside the list gives the description of a default FormatArg.
    if (tag >= 0 && static_cast<std::size_t>(tag) < gifts.size()) {
        const fnd::Json* info = jsonMember(gifts[static_cast<std::size_t>(tag)], "prizeInfo");
        prize = fnd::describe(info ? fnd::FormatArg(*info) : fnd::FormatArg());
    } else {
        prize = fnd::describe(fnd::FormatArg());
    }
    giftBtnBlock_(sender, prize);
}

void SignView::promptBtnCliked(ui::View& sender) {
    if (promptBtnBlock_) promptBtnBlock_(sender);
}

void SignView::signAnimateWithSignBtn() {
    // The button is disabled first, so it shows its success state while it flips.
    signBtn_->setEnabled(false);
    // Four half-turns make two full turns.
    flip(4);
}

void SignView::flip(int remaining) {
    // Each step adds π about x over kFlipSeconds, then starts the next step with one fewer
    // remaining: 4, 3, 2, 1.
    if (remaining <= 0) return;
    const std::weak_ptr<SignView> weak = self();
    ui::View::animate(
        kFlipSeconds,
        [weak] {
            auto view = weak.lock();
            if (!view) return;
            view->rotationAndPerspectiveTransform_ =
                rotatedAboutX(view->rotationAndPerspectiveTransform_, std::numbers::pi);
            view->layerTransform_ = view->rotationAndPerspectiveTransform_;
        },
        [weak, remaining](bool) {
            auto view = weak.lock();
            if (!view) return;
            // After the second turn the "+1" flies.
            if (remaining == 3) view->showAddLab();
            view->flip(remaining - 1);
        });
}

void SignView::showAddLab() {
    const ui::Rect start = addLab_->frame();
    addLab_->setAlpha(0);
    // The "+1" starts invisible at 20% scale.
    addLab_->setTransform(ui::AffineTransform::scale(0.2, 0.2));
    const std::weak_ptr<SignView> weak = self();
    ui::Animation::animateWithSpring(
        0.3, 0.1, kSpringDamping, kSpringVelocity,
        [weak, start] {
            auto view = weak.lock();
            if (!view) return;
            // It springs to a point 10 left of its start and one label height above the total
            // line, growing to 1.5 times its size.
            view->addLab_->setCenter({start.x() - 10, view->totalLab_->frame().y() - start.height()});
            view->addLab_->setTransform(ui::AffineTransform::scale(1.5, 1.5));
            view->addLab_->setAlpha(1);
        },
        [weak, start](bool) {
            // It then fades out over one second and snaps back to its start frame and identity
            // transform, ready for the next sign.
            ui::View::animate(
                1.0, [weak] {
                    if (auto view = weak.lock()) view->addLab_->setAlpha(0);
                },
                [weak, start](bool) {
                    auto view = weak.lock();
                    if (!view) return;
                    view->addLab_->setFrame(start);
                    view->addLab_->setTransform(ui::AffineTransform::identity());
                });
        });
}

}  // namespace kvn
