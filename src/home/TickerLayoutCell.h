#pragma once
// What the three ticker rows (layout types 3, 15 and 16) share: a fixed picture on
// the left and a window in which the section's items roll upward one page every
// 4 seconds (ui::VerticalCycleBanner), rebuilt at every fill. A tap on the window
// reports an item to the degate through the tap callback, which holds the cell
// weakly.

#include "home/LayoutCell.h"
#include "platform/ui/CycleBanner.h"

#include <vector>

namespace kvn {

class TickerLayoutCell : public LayoutCell {
public:
    static constexpr double kInterval = 4.0;
    static constexpr uint32_t kLineColor = 0xEBEBEB;

    using LayoutCell::LayoutCell;

    void relayoutSubViews(const LayoutSection& section) override;
    // Stores the items (an empty list for none) and rebuilds the ticker.
    void setCommunityTitleArr(const std::optional<std::vector<std::shared_ptr<ActivityModel>>>& items);
    // Hands the pages of createBannerView and the callbacks to the ticker.
    void updateCycleScrollView();

    const std::shared_ptr<ui::VerticalCycleBanner>& mainScorllView() const { return mainScorllView_; }
    const std::vector<std::shared_ptr<ActivityModel>>& communityTitleArr() const { return communityTitleArr_; }
    // Width of the window and of every page, fixed when the cell is made.
    double tickerWidth() const { return tickerWidth_; }

protected:
    void setup() override;
    // The cell's layout type.
    virtual std::int32_t layoutType() const = 0;
    // Offset from the cell's width to the ticker's, for narrow (≤ 320) and wider screens.
    virtual double widthOffset(bool narrow) const = 0;
    // The fixed views of the row; calls makeTicker with the window's frame.
    virtual void createCommunityView() = 0;
    // The page views for communityTitleArr.
    virtual std::vector<std::shared_ptr<ui::View>> createBannerView() = 0;
    // One item per page doubles a single item (types 3 and 15).
    virtual bool doublesSingleItem() const { return true; }
    // The item a tap on page `page` reports.
    virtual long long itemIndexOfPage(int page) const { return page; }

    // Building blocks of the rows.
    std::shared_ptr<ui::View> makeContainer(double top);
    void makeTicker(const std::shared_ptr<ui::View>& container, ui::Rect frame);
    static std::shared_ptr<ui::View> makeLine(const std::shared_ptr<ui::View>& container);
    static std::shared_ptr<ui::View> makePicture(const std::shared_ptr<ui::View>& container, const char* name);
    static std::shared_ptr<ui::View> makePage(double width, double height);
    static std::shared_ptr<ui::View> makeDot(const std::shared_ptr<ui::View>& page, double x, double y);
    static std::shared_ptr<ui::Label> makeLabel(const std::shared_ptr<ui::View>& page, ui::Rect frame, uint32_t color,
                                                double fontSize, const std::optional<std::string>& text);

private:
    void tapped(int page);

    std::shared_ptr<ui::VerticalCycleBanner> mainScorllView_;
    std::vector<std::shared_ptr<ActivityModel>> communityTitleArr_;
    double tickerWidth_ = 0;
};

}  // namespace kvn
