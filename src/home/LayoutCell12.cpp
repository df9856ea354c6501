/*
 * Turns the type 1 carousel into type 12 by overriding setPagingImage, which LayoutCell1::setup
 * calls after adding the banner. The override moves the banner below the gray band and gives it
 * gray dots.
 */
#include "home/LayoutCell12.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

namespace kvn {

// On a 375-point screen this is 100 + 10 = 110 points, where the 10 is the gray band.
double LayoutCell12::calculateHeightLayoutCell(const LayoutSection&) { return screenWidth() * 100 / 375 + 10; }

void LayoutCell12::setPagingImage() {
    contentView()->setBackgroundColor(ui::Color::hex(0xEDEDED));
    creatGrayView(contentView());
    const auto& banner = cycleScrollView();
    // The band is added after the banner, so the banner is raised back above it.
    contentView()->bringSubviewToFront(banner);
    banner->constraints().clear();
    banner->constraints().top(kGrayBandHeight).left(0).right(0).bottom(0);
    banner->setCurrentPageDotImage(ui::Image::named("paging_solid_gray"));
    banner->setPageDotImage(ui::Image::named("paging_hollow_gray"));
}

}  // namespace kvn
