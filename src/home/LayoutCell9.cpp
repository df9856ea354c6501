/*
 * Builds layout type 9: a gray band, a white 40-point header with a colour bar, a title and a
 * tappable subtitle, then a non-scrolling two-column collection of picture tiles. updateHeaderView
 * fills the header from the LayoutModel of the stored layout type, and willReload calls it before
 * each reload. Tapping the subtitle opens that layout type's page through gotoLayoutModelType.
 * setup calls initHeaderView, so the bar and labels exist before any update reads them.
 */
#include "home/LayoutCell9.h"

#include "core/UIColorAddition.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kTop = 50;  // the gray band and the 40-point header
constexpr const char* kBarColor = "#2ab3fc";

// Makes a transparent label with the given text colour, alignment and system font size; the title
// and subtitle are both made here.
std::shared_ptr<ui::Label> headerLabel(ui::Rect frame, const ui::Color& color, ui::TextAlignment alignment,
                                       double size) {
    auto label = ui::Label::create(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setFont(ui::Font::system(size));
    return label;
}

}  // namespace

void CollectionViewCell9::setup() {
    PictureItemCell::setup();
    setBackgroundColor(ui::Color::white());
}

std::optional<ui::Rect> CollectionViewCell9::pictureFrame() const {
    return ui::Rect::make(0, 0, (LayoutCell::screenWidth() - 0.5) / 2, LayoutCell9::tileHeight());
}

// On a 375-point screen: (375 − 0.5) / 2 = 187.25 wide, × 360 / 375 = 179.76 high, so the tiles
// are nearly square.
double LayoutCell9::tileHeight() { return (screenWidth() - 0.5) / 2 * 360 / 375; }

double LayoutCell9::calculateHeightLayoutCell(const LayoutSection& section) {
    // Adds the 40-point header and 10-point band to the grid height, the same 50 points as kTop.
    return gridHeight(section, tileHeight(), 40 + 10);
}

void LayoutCell9::setup() {
    TwoColumnGridCell::setup();
    const double w = screenWidth();
    setBackgroundColor(ui::Color::hex(0xEBEBEB));
    setFrame(ui::Rect::make(0, 0, w, 40));
    initHeaderView();
    const auto view = makeCollectionView<CollectionViewCell9>(ui::Rect::make(0, kTop, w, 40),
                                                              makeFlowLayout(ui::ScrollDirection::Vertical, 0.5, 0.5),
                                                              "CollectionViewCell9", "LayoutCell9Item");
    view->setBackgroundColor(ui::Color::clear());
    view->setScrollEnabled(false);
    addSubview(view);
}

void LayoutCell9::initHeaderView() {
    const double w = screenWidth();
    creatGrayView(contentView());
    auto header = ui::View::create(ui::Rect::make(0, 10, w, 40));
    header->setBackgroundColor(ui::Color::white());
    addSubview(header);
    setHeaderView(header);
    const auto blue = UIColorAddition::colorWithHex(kBarColor);
    // The bar, title and subtitle are kept in members so updateHeaderView can retext and recolour
    // them later.
    verView_ = ui::View::create(ui::Rect::make(0, 0, 2, 40));
    verView_->setBackgroundColor(blue);
    header->addSubview(verView_);
    titleLbl_ = headerLabel(ui::Rect::make(16, 0, 100, 40), blue, ui::TextAlignment::Left, 16);
    header->addSubview(titleLbl_);
    // Right-aligned, the subtitle spans x = w − 196 to w − 16, ending 16 points from the right
    // edge.
    subTitleLbl_ = headerLabel(ui::Rect::make(w - 196, 0, 180, 40), ui::Color::hex(0x555555),
                               ui::TextAlignment::Right, 12);
    subTitleLbl_->setUserInteractionEnabled(true);
    subTitleLbl_->addGestureRecognizer(ui::TapGestureRecognizer::create(
        [weak = std::weak_ptr<View>(shared_from_this())](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<LayoutCell9>(weak.lock())) self->onSubTitleTapped();
        }));
    header->addSubview(subTitleLbl_);
}

void LayoutCell9::updateHeaderView() {
    const auto model = getLayoutModelType(storedLayoutType());
    // With no model for the stored type, the header keeps its previous texts and colours.
    if (!model) return;
    titleLbl_->setText(model->title.value_or(""));
    // Only absence picks the blue; an empty colour text gives the clear colour.
    const auto color = UIColorAddition::colorWithHex(model->titleColor ? *model->titleColor : kBarColor);
    verView_->setBackgroundColor(color);
    titleLbl_->setTextColor(color);
    subTitleLbl_->setText(model->subTitle.value_or(""));
}

void LayoutCell9::onSubTitleTapped() { gotoLayoutModelType(storedLayoutType()); }

ui::Size LayoutCell9::itemSize(long long) const { return {(screenWidth() - 0.5) / 2, tileHeight()}; }

}  // namespace kvn
