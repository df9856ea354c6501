#pragma once
// Layout type 1: the full-width picture carousel at the top of the home page, one
// picture per item, page dots, a tap reports the item. Its row is
// screen width × 180 / 375 points whatever the section holds.

#include "home/LayoutCell.h"
#include "platform/ui/CycleBanner.h"

namespace kvn {

class LayoutCell1 : public LayoutCell, public ui::CycleBannerDelegate {
public:
    static constexpr double kInterval = 3.8;
    static constexpr const char* kPlaceholder = "默认占位图片";

    using LayoutCell::LayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    // The dot pictures; runs once while the cell is made.
    virtual void setPagingImage();

    const std::shared_ptr<ui::CycleBanner>& cycleScrollView() const { return cycleScrollView_; }

    void didSelectItemAtIndex(ui::CycleBanner& banner, int index) override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::CycleBanner> cycleScrollView_;
};

}  // namespace kvn
