/*
 * Builds layout type 11. setup lays out the gray band, then a horizontal strip of
 * CollectionViewCell11 pictures 60 points high, beside a 75-point title button with a 1-point line
 * to its left. relayoutSubViews sets the button's title and enablement from the header and reloads
 * the strip. A tap on the enabled button opens the header's page through gotoLayoutModelType,
 * using the stored section's type.
 */
#include "home/LayoutCell11.h"

#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kTitleWidth = 75;
constexpr double kStripHeight = 60;

}  // namespace

void CollectionViewCell11::setup() {
    PictureItemCell::setup();
    imageView()->constraints().clear();
    // Replaces the picture's base constraints with a centered 44 × 37 picture.
    imageView()->constraints().center().size({44, 37});
}

// A fixed height: 10 for the gray band plus 60 for the strip.
double LayoutCell11::calculateHeightLayoutCell(const LayoutSection&) { return 70; }

void LayoutCell11::setup() {
    CollectionLayoutCell::setup();
    const double w = screenWidth();
    setBackgroundColor(ui::Color::white());
    creatGrayView(contentView());
    // The strip starts at y 10, right under the band, and leaves 75 points on the right for the
    // title button.
    const auto view = makeCollectionView<CollectionViewCell11>(
        ui::Rect::make(0, 10, w - kTitleWidth, kStripHeight), makeFlowLayout(ui::ScrollDirection::Horizontal, 0.5, 0.5),
        "CollectionViewCell11", "CollectionViewCell11");
    view->setBackgroundColor(ui::Color::clear());
    stillEdges(*view);
    contentView()->addSubview(view);

    rightTitleBtn_ = ui::Button::create(ui::ButtonType::Custom);
    rightTitleBtn_->setTitleColor(ui::Color::hex(0x333333));
    rightTitleBtn_->setFont(ui::Font::system(11));
    rightTitleBtn_->titleLabel()->setNumberOfLines(0);
    rightTitleBtn_->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    // The handler holds the cell weakly, so the button doesn't keep it alive, and a tap after the
    // cell is gone does nothing.
    rightTitleBtn_->addTarget(
        [weak = std::weak_ptr<View>(shared_from_this())](ui::Control&) {
            if (auto self = std::static_pointer_cast<LayoutCell11>(weak.lock())) self->rightTitleBtnCliked();
        },
        ui::ControlEventTouchUpInside);
    contentView()->addSubview(rightTitleBtn_);
    // The button and the line are both centered on the strip, not on the whole cell.
    rightTitleBtn_->constraints().right(0).width(kTitleWidth).equal(ui::LayoutAttribute::CenterY, view,
                                                                     ui::LayoutAttribute::CenterY);
    auto line = ui::View::create();
    line->setBackgroundColor(ui::Color::hex(0xEBB844));
    contentView()->addSubview(line);
    line->constraints().width(1).height(40).leftOf(rightTitleBtn_, 0).equal(ui::LayoutAttribute::CenterY, view,
                                                                            ui::LayoutAttribute::CenterY);
}

void LayoutCell11::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    const auto& model = section.layoutModel;
    rightTitleBtn_->setTitle(model ? model->title : std::nullopt);
    // The button is enabled only when the header has a non-empty url, the same test
    // gotoLayoutModelType makes before opening anything.
    rightTitleBtn_->setEnabled(model && model->url && !model->url->empty());
    const auto& view = collectionView();
    // The strip scrolls only with more than four items, since four or fewer fit the visible width.
    view->setScrollEnabled(getCollectionViewCountType(storedLayoutType()) > 4);
    view->reloadData();
}

void LayoutCell11::rightTitleBtnCliked() { gotoLayoutModelType(storedLayoutType()); }

// Four items per visible strip width: on a 375-point screen each is (375 − 75) / 4 = 75 points
// wide.
ui::Size LayoutCell11::itemSize(long long) const { return {(screenWidth() - kTitleWidth) / 4, kStripHeight}; }

}  // namespace kvn
