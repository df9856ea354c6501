#pragma once
// A row of page dots, the current one highlighted. A tap on the left or right
// half moves one page back or forward and sends ValueChanged. With
// hidesForSinglePage, a control of one page (or none) shows nothing and takes
// no touches; its hidden flag is left alone, as on the phone.

#include "platform/ui/Control.h"

#include <memory>

namespace ui {

class Image;

class PageControl : public Control {
public:
    static std::shared_ptr<PageControl> create(Rect frame = {});
    explicit PageControl(Rect frame = {}) : Control(frame) {}

    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;  // between two dots
    static constexpr double kHeight = 37;

    int numberOfPages() const { return numberOfPages_; }
    // Negative counts are 0; the current page moves into the new range.
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Kept within 0 ... numberOfPages - 1; sends no action.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }

    const Color& pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(const Color& color) { dotColor_ = color; }
    const Color& currentPageIndicatorTintColor() const { return currentDotColor_; }
    void setCurrentPageIndicatorTintColor(const Color& color) { currentDotColor_ = color; }
    // Pictures drawn in place of the dots, when set (centred on each dot's place).
    const std::shared_ptr<Image>& pageIndicatorImage() const { return dotImage_; }
    void setPageIndicatorImage(std::shared_ptr<Image> image) { dotImage_ = std::move(image); }
    const std::shared_ptr<Image>& currentPageIndicatorImage() const { return currentDotImage_; }
    void setCurrentPageIndicatorImage(std::shared_ptr<Image> image) { currentDotImage_ = std::move(image); }

    // Whether the dots are shown: not for one page (or none) when hidesForSinglePage.
    bool showsIndicators() const;
    // The place of dot `page` in the control's bounds (centred row).
    Rect indicatorRect(int page) const;
    // The size the dots of `pages` pages take: their row by kHeight.
    static Size sizeForNumberOfPages(int pages);

    Size sizeThatFits(Size size) const override;
    std::shared_ptr<View> hitTest(Point point) override;
    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesEnded(const Touch& touch) override;

private:
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color::white(1, 0.3);
    Color currentDotColor_ = Color::white();
    std::shared_ptr<Image> dotImage_;
    std::shared_ptr<Image> currentDotImage_;
};

}  // namespace ui
