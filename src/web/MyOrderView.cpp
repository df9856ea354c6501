/*
 * Builds the order chooser and keeps its parts in step: a title button placed in the host screen's
 * bar, a full-size overlay, and one row per category stacked from the top. Tapping the title
 * button opens or closes the menu. Tapping a row marks it, closes the menu and passes the matching
 * entry of urlArr_ to myOrderblock. Tapping the overlay only closes the menu. Rows and entries are
 * built in the same order, so a row's index is also its entry's index.
 */
#include "web/MyOrderView.h"

#include <algorithm>
#include <cmath>

#include "core/BussCodeManager.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "shell/MySuperViewController.h"

namespace kvn {

namespace {

constexpr const char* kArrowImage = "下拉三角.png";
constexpr const char* kCheckMarkImage = "钩";
constexpr double kTitleButtonTop = 20;
constexpr double kCheckMarkTop = 19;

const ui::Color& rowTitleColor() {
    static const ui::Color grey = ui::Color::rgba(128 / 255.0, 128 / 255.0, 129 / 255.0);
    return grey;
}

// One menu entry holds the page address and "1" or "0" for myOrderNewSSO; only the last category
// sets it to "1".
fnd::Json entry(const std::string& address, bool newSSO) {
    return fnd::Json::object({{"myOrderUrl", address}, {"myOrderNewSSO", newSSO ? "1" : "0"}});
}

}  // namespace

std::string MyOrderView::bussCodeUrl(const std::string& code, const std::string&, const std::string&,
                                     const std::string&) {
    return BussCodeManager::getBussCodeUrlWith(code);
}

// build runs only once make has returned the shared pointer, because build takes weak pointers to
// the chooser through shared_from_this.
std::shared_ptr<MyOrderView> MyOrderView::initWithFrame(const ui::Rect& frame,
                                                        const std::shared_ptr<MySuperViewController>& target) {
    auto chooser = ui::View::make<MyOrderView>(frame);
    chooser->build(target);
    return chooser;
}

void MyOrderView::build(const std::shared_ptr<MySuperViewController>& target) {
    target_ = target;
    const auto& settings = fnd::Settings::shared();
    const std::string main = settings.string("ServerBase");
    const std::string loginNum = UserLoginDataManager::getLoginNum().value_or("");
    const std::string password = UserLoginDataManager::getPassWord().value_or("");
    const std::string token = UserLoginDataManager::getToken().value_or("");
    menuTitleArr_ = {"Korvena通信", "Tesvan", "Dalmeri跨境", "Lendaro", "Rimoza"};
    // Entries line up with menuTitleArr_ by index: selectRow(2) sends the third entry, the 0802
    // business-code address, for the third title.
    urlArr_ = fnd::Json::array({entry(main + "/app/xq/html/order.html", false),
                                entry(main + "/app/xq/html/allPeopleChargeOrderHistory.html", false),
                                entry(bussCodeUrl("0802", loginNum, password, token), false),
                                entry(bussCodeUrl("0206", loginNum, password, token), false),
                                entry(settings.string("FinanceBase") + "/kvnrz/order/orderList.do", true)});

    const double width = frame().size.width;
    // The check mark is placed from the host view's width; with no host, or a host without a view,
    // the chooser's own width is used instead.
    const double hostWidth = target && target->view() ? target->view()->bounds().size.width : width;

    // The overlay under the rows closes the menu.
    auto overlay = ui::Button::create(ui::ButtonType::Custom, bounds());
    overlay->setBackgroundColor(ui::Color::rgba(0, 0, 0, kOverlayAlpha));
    overlay->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Taps reach the chooser through a weak pointer, so the closures kept by its own subviews do
    // not keep it alive.
    std::weak_ptr<MyOrderView> weak = std::static_pointer_cast<MyOrderView>(shared_from_this());
    overlay->addTarget([weak](ui::Control&) {
        if (auto chooser = weak.lock()) chooser->setMenuOpen(false);
    }, ui::ControlEventTouchUpInside);
    addSubview(overlay);

    for (std::size_t i = 0; i < menuTitleArr_.size(); ++i) {
        const int index = static_cast<int>(i);
        // Rows stack from the top, kRowHeight apart: index 2 starts at y = 100 and carries tag
        // 102.
        auto row = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(0, kRowHeight * index, width, kRowHeight));
        row->setTag(kRowTagBase + index);
        row->setBackgroundColor(ui::Color::white());
        row->setTitle(menuTitleArr_[i]);
        row->setFont(ui::Font::system(kRowFontSize));
        row->setTitleColor(rowTitleColor());
        row->setTitleColor(ui::Color::red(), ui::ControlStateSelected);
        row->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
        row->setContentEdgeInsets(ui::EdgeInsets{0, kRowInset, 0, 0});
        auto separator = ui::View::create(ui::Rect::make(0, kRowHeight - 1, width, 1));
        separator->setBackgroundColor(ui::Color::hex(kSeparatorColor));
        row->addSubview(separator);
        row->addTarget([weak, index](ui::Control&) {
            if (auto chooser = weak.lock()) chooser->selectRow(index);
        }, ui::ControlEventTouchUpInside);
        addSubview(row);
        rows_.push_back(row);
    }
    // These are row coordinates, since markRow adds the check mark to the selected row: with a
    // 375-wide host it sits at x = 348, 19 down in the row.
    checkMark_ = ui::ImageView::create(
        ui::Rect::make(hostWidth - kCheckMarkRightInset, kCheckMarkTop, kCheckMarkSize, kCheckMarkSize));
    checkMark_->setImage(ui::Image::named(kCheckMarkImage));

    // The title button in the host's bar.
    titleButton_ = ui::Button::create(ui::ButtonType::Custom);
    titleButton_->setFont(ui::Font::system(kTitleFontSize));
    titleButton_->setTitleColor(ui::Color::white());
    titleButton_->setImage(ui::Image::named(kArrowImage));
    titleButton_->setAdjustsImageWhenHighlighted(false);
    titleButton_->addTarget([weak](ui::Control&) {
        if (auto chooser = weak.lock()) chooser->titleButtonTapped();
    }, ui::ControlEventTouchUpInside);
    // Without a host the title button is still made, but it is put in no bar.
    if (target) {
        target->createNaBarView();
        const auto& bar = target->navBarView();
        const ui::Rect barBounds = bar->bounds();
        // The button is centred in the bar and starts 20 down: in a 375-wide bar it spans x =
        // 137.5 to 237.5.
        titleButton_->setFrame(ui::Rect::make((barBounds.size.width - kTitleButtonWidth) / 2, kTitleButtonTop,
                                              kTitleButtonWidth, barBounds.size.height - kTitleButtonTop));
        bar->addSubview(titleButton_);
    }

    markRow(0);
    setMenuOpen(false);
}

std::shared_ptr<ui::Button> MyOrderView::row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
    return rows_[static_cast<std::size_t>(index)];
}

// The arrow sits after the text: moved right by the text's width, the text left by the arrow's.
void MyOrderView::placeArrow(const std::string& title) {
    titleButton_->setTitle(title);
    // The width is measured with the title font, held to the button's 100-point width on one line.
    // With text 60 wide and a 12-wide arrow, the image moves 60 right and the title 12 left, so
    // the two swap places.
    const double textWidth =
        ui::TextMeasure::sizeOfText(title, ui::Font::system(kTitleFontSize), kTitleButtonWidth, 1).width;
    const auto arrow = titleButton_->currentImage();
    const double arrowWidth = arrow ? arrow->size().width : 0;
    titleButton_->setImageEdgeInsets(ui::EdgeInsets{0, textWidth, 0, -textWidth});
    titleButton_->setTitleEdgeInsets(ui::EdgeInsets{0, -arrowWidth, 0, arrowWidth});
}

void MyOrderView::markRow(int index) {
    menuSelectIndex_ = kRowTagBase + index;
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(static_cast<int>(i) == index);
    // The single check mark is added to whichever row is now selected.
    if (auto selected = row(index)) selected->addSubview(checkMark_);
    // Callers keep index in range: build passes 0, and selectRow checks it through row() first.
    placeArrow(menuTitleArr_[static_cast<std::size_t>(index)]);
}

void MyOrderView::setMenuOpen(bool open) {
    menuOpen_ = open;
    // The arrow turns half a turn (π) while the menu is open and goes back to 0 when it closes.
    if (titleButton_ && titleButton_->imageView()) titleButton_->imageView()->setTransformAngle(open ? M_PI : 0);
    setHidden(!open);
    auto host = superview();
    // If the chooser is not attached to a host view, only the flag, the arrow and the hidden state
    // change.
    if (!host) return;
    // When open, the chooser goes above the host's other views; when closed, it goes under them,
    // where it is also hidden.
    if (open) host->bringSubviewToFront(shared_from_this());
    else host->sendSubviewToBack(shared_from_this());
}

void MyOrderView::titleButtonTapped() { setMenuOpen(!menuOpen_); }

void MyOrderView::selectRow(int index) {
    // An index with no row does nothing and calls nothing back.
    if (!row(index)) return;
    markRow(index);
    setMenuOpen(false);
    if (myOrderblock) myOrderblock(true, urlArr_[static_cast<std::size_t>(index)], index);
}

void MyOrderView::hiddenView() {
    if (titleButton_) titleButton_->setHidden(true);
    setMenuOpen(false);
    if (auto target = target_.lock(); target && target->titleLab()) target->titleLab()->setHidden(false);
}

void MyOrderView::showView() {
    if (auto target = target_.lock(); target && target->titleLab()) {
        // The label is emptied as well as hidden, so an earlier page's title does not show again
        // when a later hiddenView reveals the label before the new title arrives.
        target->titleLab()->setText("");
        target->titleLab()->setHidden(true);
    }
    if (titleButton_) titleButton_->setHidden(false);
}

void MyOrderView::webViewload(ui::WebView& webView) {
    const std::string address = webView.mainDocumentURL().value_or("");
    // This is a substring match on the main document's address: ".../kvnrz/order/orderList.do"
    // holds "orderList.do", so the chooser stays the title. A missing address counts as an empty
    // string and matches nothing.
    const bool orderList = std::any_of(std::begin(kOrderListTexts), std::end(kOrderListTexts), [&](const char* text) {
        return address.find(text) != std::string::npos;
    });
    if (orderList) {
        showView();
        return;
    }
    hiddenView();
    std::weak_ptr<MyOrderView> weak = std::static_pointer_cast<MyOrderView>(shared_from_this());
    // The title comes back asynchronously; a missing result sets an empty title.
    webView.evaluateJavaScript("document.title", [weak](const std::optional<std::string>& title) {
        auto chooser = weak.lock();
        // A later order list page took the title back meanwhile: its title stays empty.
        if (!chooser || !chooser->titleButton_ || !chooser->titleButton_->isHidden()) return;
        if (auto target = chooser->target_.lock(); target && target->titleLab())
            target->titleLab()->setText(title.value_or(""));
    });
}

}  // namespace kvn
