/*
 * Shows one full-width picture for the section's first item. setup builds the image view and its
 * tap handler once. relayoutSubViews stores the section and loads the picture. A tap reads the
 * stored section back through dataSource and hands it to gotoActivityModelType.
 */
#include "home/LayoutCell17.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace kvn {

// Scales a design that is 115 high on a 375-wide screen. On a 414-wide screen this gives 414 × 115
// / 375 = 126.96.
double LayoutCell17::calculateHeightLayoutCell(const LayoutSection&) { return screenWidth() * 115 / 375; }

void LayoutCell17::setup() {
    LayoutCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double s = screenWidth();
    imgView_ = ui::ImageView::create(ui::Rect::make(0, 0, s, s * 115 / 375));
    imgView_->setBackgroundColor(ui::Color::white());
    contentView()->addSubview(imgView_);
    imgView_->constraints().edges();
    imgView_->addGestureRecognizer(ui::TapGestureRecognizer::create(
        [weak = std::weak_ptr<View>(shared_from_this())](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<LayoutCell17>(weak.lock())) self->imgViewTap();
        }));
}

void LayoutCell17::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    // The first item is the one shown and the one a tap reports.
    std::string address = "http:";
    if (section.activityModels && !section.activityModels->empty()) {
        const auto& first = section.activityModels->front();
        if (first && first->picUrl && !first->picUrl->empty()) address = *first->picUrl;
    }
    imgView_->layoutIfNeeded();
    imgView_->setImageWithURL(address, ui::Image::named(kPlaceholder));
    imgView_->setUserInteractionEnabled(true);
}

void LayoutCell17::imgViewTap() {
    const auto& section = dataSource();
    // A missing data source passes nullptr to getLayoutMdodel. The item index reported is the
    // image view's tag.
    gotoActivityModelType(getLayoutMdodel(section ? &*section : nullptr), imgView_->tag());
}

}  // namespace kvn
