/*
 * Builds layout type 10's entry grid on TwoColumnGridCell. setup makes a non-scrolling vertical
 * collection view of CollectionViewCell10 entries, and itemSize fits two entries per row. fillItem
 * fills one entry's icon, title and second line. A tap is deselected before the base reports it.
 * The row height comes from gridHeight with 72-point entries.
 */
#include "home/LayoutCell10.h"

#include "core/UserLoginDataManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kEntryHeight = 72;

// Shared by the title and second-line labels, which differ only in frame, color and font size.
std::shared_ptr<ui::Label> entryLabel(ui::Rect frame, uint32_t color, double size) {
    auto label = ui::Label::create(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::system(size));
    label->setTextColor(ui::Color::hex(color));
    return label;
}

}  // namespace

void CollectionViewCell10::setup() {
    PictureItemCell::setup();
    setBackgroundColor(ui::Color::white());
    // Both labels start at x 56, right of the 24-point icon that pictureFrame places at x 16.
    titleLbl_ = entryLabel(ui::Rect::make(56, 18, 100, 16), 0x333333, 15);
    contentView()->addSubview(titleLbl_);
    subTitleLbl_ = entryLabel(ui::Rect::make(56, 38, 100, 16), 0x555555, 12);
    contentView()->addSubview(subTitleLbl_);
}

double LayoutCell10::calculateHeightLayoutCell(const LayoutSection& section) {
    return gridHeight(section, kEntryHeight, 0);
}

void LayoutCell10::setup() {
    TwoColumnGridCell::setup();
    const double w = screenWidth();
    setBackgroundColor(ui::Color::hex(0xEBEBEB));
    // The 100-point height is only a start, since the row's real height comes from
    // calculateHeightLayoutCell.
    setFrame(ui::Rect::make(0, 0, w, 100));
    const auto view = makeCollectionView<CollectionViewCell10>(ui::Rect::make(0, 0, w, 100),
                                                               makeFlowLayout(ui::ScrollDirection::Vertical, 1, 1),
                                                               "CollectionViewCell10", "LayoutCell10Item");
    view->setBackgroundColor(ui::Color::clear());
    view->setScrollEnabled(false);
    addSubview(view);
}

// Half the screen less half a point, so two entries leave a 1-point gap. On a 375-point screen
// each entry is 187 wide.
ui::Size LayoutCell10::itemSize(long long) const { return {screenWidth() / 2 - 0.5, kEntryHeight}; }

void LayoutCell10::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long) {
    auto& entry = static_cast<CollectionViewCell10&>(cell);
    // Each fill makes a fresh selected background, which shows light gray while the entry is
    // pressed.
    auto selected = ui::View::create();
    selected->setBackgroundColor(ui::Color::hex(0xF7F7F7));
    entry.setSelectedBackgroundView(selected);
    setPicture(*entry.imageView(), item);
    entry.titleLbl()->setText(item ? item->title.value_or("") : "");
    // The display name wins only when the user is logged in and the name is non-empty. Otherwise
    // the introduction shows, and a null item gives an empty text.
    const bool showsName = item && UserLoginDataManager::isLogin() && item->showName && !item->showName->empty();
    entry.subTitleLbl()->setText(showsName ? *item->showName : item ? item->introduction.value_or("") : "");
}

void LayoutCell10::didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) {
    // Deselecting with animation first clears the highlight; the base then reports the item.
    view.deselectItemAtIndexPath(indexPath, true);
    TwoColumnGridCell::didSelectItemAtIndexPath(view, indexPath);
}

}  // namespace kvn
