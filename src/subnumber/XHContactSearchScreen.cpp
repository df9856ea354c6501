/*
 * Implements the search behaviour shared by the two contact screens. The screen keeps the mode
 * flag, the pending "resignKeyboard" name and the last results. Typed text goes to the subclass's
 * searchContact, which is expected to call findContacts. Beginning to edit decides the mode, and
 * switchTableViewType then moves the bars and the table and reloads. The make* builders each
 * return at once when their view already exists.
 */
#include "subnumber/XHContactSearchScreen.h"

#include "core/NSObjectCombineObject.h"
#include "core/SXAddressBookManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "subnumber/XHContactRows.h"

#include <cmath>

namespace kvn {

namespace {
const char kSearchKey[] = "searchKey";
}  // namespace

std::optional<std::string> XHContactSearchScreen::searchKey() const {
    // Nothing is attached before the first findContacts, which gives no key.
    auto key = NSObjectCombineObject::getCombineObjectByKey<std::string>(shared_from_this(), kSearchKey);
    if (!key) return std::nullopt;
    return *key;
}

// The key is stored even when nothing matches; an empty result returns false.
bool XHContactSearchScreen::findContacts(const std::string& key) {
    if (noSearchLbl_) noSearchLbl_->setHidden(true);
    NSObjectCombineObject::combineObject(shared_from_this(), std::make_shared<std::string>(key), kSearchKey);
    searchDataSource_ = SXAddressBookManager::manager().searchContact(key);
    return !searchDataSource_.empty();
}

std::shared_ptr<SXPersonInfoEntity> XHContactSearchScreen::searchResultAt(int row) const {
    // Negative rows and rows at or past the end give null, for example row 3 of three results.
    if (row < 0 || static_cast<std::size_t>(row) >= searchDataSource_.size()) return nullptr;
    return searchDataSource_[static_cast<std::size_t>(row)];
}

double XHContactSearchScreen::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Read at each layout, which is why switchTableViewType reloads after the mode flips.
    return isSearching_ ? XHContactRows::kSearchRowHeight : XHContactRows::kListRowHeight;
}

void XHContactSearchScreen::observeResignKeyboard() {
    // A second call keeps the first token, so only one observer is ever added.
    if (resignObserver_) return;
    std::weak_ptr<XHContactSearchScreen> weak = std::static_pointer_cast<XHContactSearchScreen>(shared_from_this());
    resignObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kResignKeyboard, [weak](const fnd::Notification& notification) {
            // Ignores broadcasts whose object is not the text "resignKeyboard". The weak capture
            // lets the observer outlive the screen harmlessly.
            const auto* object = std::any_cast<std::string>(&notification.object);
            if (!object || *object != kResignKeyboard) return;
            if (auto self = weak.lock()) self->resignKeyboardClick(notification);
        });
}

void XHContactSearchScreen::resignKeyboardClick(const fnd::Notification& notification) {
    resignKeyboardNoti_ = notification.name;
}

void XHContactSearchScreen::makeStatusView() {
    if (statusView_) return;
    // Spans the main screen's width and is 20 points high; it stays hidden until search mode.
    statusView_ = ui::View::create(ui::Rect::make(0, 0, ui::Screen::main().size().width, kStatusHeight));
    statusView_->setBackgroundColor(ui::Color::hex(kBarColor));
    statusView_->setHidden(true);
    view()->addSubview(statusView_);
}

void XHContactSearchScreen::makeSearchBar() {
    if (searchBar_) return;
    auto bar = XSWCustomSearchBar::create();
    // Starts below the red bar, the non-search position.
    bar->setFrame(ui::Rect::make(0, kBarHeight, view()->bounds().width(), kSearchBarHeight));
    bar->placeHolder = kPlaceholder;
    bar->delegate = std::static_pointer_cast<XHContactSearchScreen>(shared_from_this());
    bar->customInit();
    view()->addSubview(bar);
    searchBar_ = bar;
}

void XHContactSearchScreen::makeNoSearchLabel() {
    if (noSearchLbl_) return;
    // Wide screens get font 18 at y 287 with height ceil(23.4) = 24. Narrow ones get font 17 at y
    // 188 with height ceil(22.1) = 23. The label is visible when added until a search or leaving
    // search mode hides it.
    const double fontSize = XHContactRows::sized(18, 17);
    noSearchLbl_ = ui::Label::create(ui::Rect::make(0, XHContactRows::sized(287, 188), ui::Screen::main().size().width,
                                                    std::ceil(fontSize * 1.3)));
    noSearchLbl_->setText(kNoResult);
    noSearchLbl_->setFont(ui::Font::system(fontSize));
    noSearchLbl_->setTextColor(ui::Color::hex(0x666666));
    noSearchLbl_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(noSearchLbl_);
}

void XHContactSearchScreen::customSearchBarTextDidBeginEditing(XSWCustomSearchBar& bar) {
    auto keep = shared_from_this();
    // A pending broadcast is consumed by exactly one begin: that begin leaves search mode and
    // resets the bar. Any later begin enters search mode.
    if (resignKeyboardNoti_ == std::string(kResignKeyboard)) {
        isSearching_ = false;
        resignKeyboardNoti_.reset();
        bar.resetSearchBar();
    } else {
        isSearching_ = true;
    }
    switchTableViewType();
}

// Each text change goes straight to the subclass's search.
void XHContactSearchScreen::customSearchBar(XSWCustomSearchBar&, const std::string& text) { searchContact(text); }

void XHContactSearchScreen::switchTableViewType() {
    auto keep = shared_from_this();
    // Example in search mode: search bar at 20, table at 64; in a 568-point view the table is 504
    // high.
    const double top = isSearching_ ? kStatusHeight : kBarHeight;
    if (auto bar = navBarView()) bar->setHidden(isSearching_);
    if (statusView_) statusView_->setHidden(!isSearching_);
    if (!isSearching_ && noSearchLbl_) noSearchLbl_->setHidden(true);
    if (searchBar_) {
        auto frame = searchBar_->frame();
        frame.origin.y = top;
        searchBar_->setFrame(frame);
    }
    if (auto table = listTable()) {
        auto frame = table->frame();
        frame.origin.y = top + kSearchBarHeight;
        frame.size.height = view()->bounds().height() - frame.origin.y;
        table->setFrame(frame);
        table->reloadData();
    }
}

}  // namespace kvn
