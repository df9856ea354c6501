/*
 * Builds and fills the carousel of layout type 1. setup makes a CycleBanner that fills the content
 * view, with the cell as its delegate. relayoutSubViews stores the section and hands the banner
 * one picture address per item. A tap on page `index` goes to gotoActivityModelType.
 * setPagingImage runs inside setup once the banner exists, so a subclass can restyle the banner
 * there.
 */
#include "home/LayoutCell1.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

namespace kvn {

// The row scales with the screen: on a 375-point screen it is 180 points, on a 414-point screen
// 414 × 180 / 375 = 198.72.
double LayoutCell1::calculateHeightLayoutCell(const LayoutSection&) { return screenWidth() * 180 / 375; }

void LayoutCell1::setup() {
    LayoutCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The zero height doesn't last, as the edge constraints below give the banner its real size.
    cycleScrollView_ = ui::CycleBanner::create(ui::Rect::make(0, 0, screenWidth(), 0));
    contentView()->addSubview(cycleScrollView_);
    cycleScrollView_->constraints().edges();
    cycleScrollView_->setPageControlStyle(ui::CycleBannerPageControlStyle::Animated);
    // This must come after the banner is made and added, since the LayoutCell12 override moves and
    // restyles it.
    setPagingImage();
    cycleScrollView_->setPlaceholderImage(ui::Image::named(kPlaceholder));
    cycleScrollView_->setDelegate(std::dynamic_pointer_cast<LayoutCell1>(shared_from_this()));
    cycleScrollView_->setBackgroundColor(ui::Color::hex(0xFFFFFF));
    cycleScrollView_->setPageControlAlignment(ui::CycleBannerPageControlAlignment::Center);
    cycleScrollView_->setAutoScrollTimeInterval(kInterval);
}

void LayoutCell1::setPagingImage() {
    cycleScrollView_->setCurrentPageDotImage(ui::Image::named("paging_solid_white"));
    cycleScrollView_->setPageDotImage(ui::Image::named("paging_hollow_white"));
}

void LayoutCell1::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    std::vector<std::string> addresses;
    // Without an item list the banner gets an empty address list. Otherwise every item, null ones
    // included, adds one address, so page indexes line up with items.
    if (section.activityModels) {
        for (const auto& item : *section.activityModels) {
            // An item without a picture keeps the placeholder.
            addresses.push_back(item && item->picUrl && !item->picUrl->empty() ? *item->picUrl : "http:");
        }
    }
    cycleScrollView_->layoutIfNeeded();
    cycleScrollView_->setImageURLStrings(std::move(addresses));
}

// Passing the stored section's own type lets the type check in the base pass. Without a section
// the type is 0.
void LayoutCell1::didSelectItemAtIndex(ui::CycleBanner&, int index) {
    const auto& section = dataSource();
    gotoActivityModelType(getLayoutMdodel(section ? &*section : nullptr), index);
}

}  // namespace kvn
