/*
 * Fills in the parts TickerLayoutCell leaves to layout type 15. createCommunityView builds the
 * fixed row under the gray band: a picture, a divider, the ticker area, a NEW mark and an arrow.
 * createBannerView makes one 60-point ticker page per item, each with a dot, a title and an
 * introduction.
 */
#include "home/LayoutCell15.h"

#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kPageHeight = 60;
constexpr uint32_t kNewColor = 0xFF6262;

}  // namespace

double LayoutCell15::calculateHeightLayoutCell(const LayoutSection& section) {
    // Passing the section's own type leaves the items as the deciding test: 70 with items, 0
    // without.
    return setHeightForLayoutCell(70, &section, getLayoutMdodel(&section));
}

void LayoutCell15::createCommunityView() {
    creatGrayView(contentView());
    const auto container = makeContainer(kGrayBandHeight);
    makePicture(container, "专属特惠")->constraints().left(0).centerY().size({85, 61});
    makeLine(container)->constraints().left(93).centerY().size({0.5, 32});
    // The ticker starts at x 95, just right of the divider at x 93.
    makeTicker(container, ui::Rect::make(95, 0.5, 0, 59));

    newMark_ = ui::Button::create(ui::ButtonType::Custom);
    newMark_->setTitle(std::string("NEW"));
    newMark_->setTitleColor(ui::Color::hex(kNewColor));
    newMark_->setFont(ui::Font::system(11));
    newMark_->setBorderWidth(0.5);
    newMark_->setBorderColor(ui::Color::hex(kNewColor));
    newMark_->setCornerRadius(7);
    container->addSubview(newMark_);
    // As wide as its title.
    newMark_->constraints().height(15).centerY().right(29);

    makePicture(container, "tsv_accessory")->constraints().right(15).centerY().size({12, 16});
}

std::vector<std::shared_ptr<ui::View>> LayoutCell15::createBannerView() {
    std::vector<std::shared_ptr<ui::View>> pages;
    const double width = tickerWidth();
    // There is one page per entry of communityTitleArr, null entries included; a null item gives
    // labels with no text.
    for (const auto& item : communityTitleArr()) {
        auto page = makePage(width, kPageHeight);
        makeDot(page, 10, 19);
        // The texts start at x 20, right of the dot, and take the rest of the ticker width.
        makeLabel(page, ui::Rect::make(20, 11, width - 20, 21), 0x555555, 15, item ? item->title : std::nullopt);
        makeLabel(page, ui::Rect::make(20, 32, width - 20, 16), 0x999999, 11,
                  item ? item->introduction : std::nullopt);
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace kvn
