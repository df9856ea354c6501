#pragma once
// Auto-scrolling banners.
//
// CycleBanner: a horizontal row of pictures, one page each, that slides on by
// itself every autoScrollTimeInterval seconds (run-loop time) and goes round
// from the last page to the first, with page dots over its bottom edge. An
// address beginning with "http" is loaded through the image cache and shows the
// placeholder picture until (and unless) it arrives; any other text names a
// picture of the app's resources. One page (or none) shows no dots and does not
// move. A tap on a page tells the delegate the page's index in the address
// list. A finger may drag the pages; the timer pauses while it does.
//
// VerticalCycleBanner: the same idea fed by callbacks (a view per page and a
// page count) rolling upward one page height at a time, which the user cannot
// scroll. Handing over the count callback builds the pages, each keeping its
// own size at y = index × the banner's height. The first roll comes one interval
// after pages arrive; a refill keeps the current index (back to the first page
// when there are fewer pages now) and a running timer; a refill without pages
// stops the rolling. A tap reports the page on screen (during a roll, the one the
// ticker shows most of).
//
// Both turn only in sight (in a window the desktop shows): out of it (a tab not shown, a
// window iconified or covered) they arm no timer and wake nothing, and back in sight they
// stand at once on the page their interval would have reached meanwhile, turning on the
// same beat.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class BannerTurns;

class CycleBanner;
class Image;
class ImageView;
class PageControl;
class ScrollView;
class ScrollViewDelegate;

class CycleBannerDelegate {
public:
    virtual ~CycleBannerDelegate() = default;
    virtual void didSelectItemAtIndex(CycleBanner&, int /*index*/) {}
};

enum class CycleBannerPageControlStyle {
    System,    // the page control's own dots
    Animated,  // dots drawn from two pictures (current page, other pages)
};

enum class CycleBannerPageControlAlignment { Center, Right };

class CycleBanner : public View {
public:
    static constexpr double kDefaultInterval = 2.0;
    static constexpr double kDotsHeight = 10;       // the row of dots
    static constexpr double kDotsMargin = 10;       // from the bottom edge (and the right edge when right-aligned)

    static std::shared_ptr<CycleBanner> create(Rect frame = {});
    // Public for make_shared; use create() so setup() runs.
    explicit CycleBanner(Rect frame = {});
    ~CycleBanner() override;

    // Rebuilds the pages, goes back to the first one and restarts the timer.
    void setImageURLStrings(std::vector<std::string> addresses);
    const std::vector<std::string>& imageURLStrings() const { return addresses_; }
    int numberOfPages() const { return static_cast<int>(addresses_.size()); }
    int currentIndex() const { return currentIndex_; }

    const std::shared_ptr<Image>& placeholderImage() const { return placeholder_; }
    // Pages built afterwards show it while their picture loads (or for good).
    void setPlaceholderImage(std::shared_ptr<Image> image);

    double autoScrollTimeInterval() const { return interval_; }
    // Restarts the timer; 0 or less stops the automatic scrolling.
    void setAutoScrollTimeInterval(double seconds);
    bool autoScroll() const { return autoScroll_; }
    void setAutoScroll(bool on);
    // Whether its timer runs now (never out of sight).
    bool isAutoScrolling() const;

    CycleBannerPageControlStyle pageControlStyle() const { return style_; }
    void setPageControlStyle(CycleBannerPageControlStyle style);
    CycleBannerPageControlAlignment pageControlAlignment() const { return alignment_; }
    void setPageControlAlignment(CycleBannerPageControlAlignment alignment);
    // The pictures of the Animated style.
    const std::shared_ptr<Image>& currentPageDotImage() const { return currentDotImage_; }
    void setCurrentPageDotImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& pageDotImage() const { return dotImage_; }
    void setPageDotImage(std::shared_ptr<Image> image);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    std::shared_ptr<CycleBannerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CycleBannerDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- parts, for the screens' tests ---
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<PageControl>& pageControl() const { return pageControl_; }
    // The picture view of page `index` of the address list; none out of range.
    std::shared_ptr<ImageView> imageViewAtIndex(int index) const;

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    void windowChanged(bool inSight);
    int scrollPageCount() const;
    int indexOfScrollPage(int page) const;
    void buildPages();
    void layoutPages();
    void updatePageControl();
    void startTimer();
    void stopTimer();
    void scrollToNextPage();
    void leaveCopyPage();
    void pageScrolled();
    void tapped();

    std::vector<std::string> addresses_;
    std::shared_ptr<Image> placeholder_;
    double interval_ = kDefaultInterval;
    bool autoScroll_ = true;
    CycleBannerPageControlStyle style_ = CycleBannerPageControlStyle::System;
    CycleBannerPageControlAlignment alignment_ = CycleBannerPageControlAlignment::Center;
    std::shared_ptr<Image> currentDotImage_;
    std::shared_ptr<Image> dotImage_;
    bool hidesForSinglePage_ = true;
    std::weak_ptr<CycleBannerDelegate> delegate_;

    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<ScrollViewDelegate> scrollEvents_;
    std::shared_ptr<PageControl> pageControl_;
    // Scroll pages: with two addresses or more, a copy of the last page leads
    // and a copy of the first trails, so the row goes round without a jump.
    std::vector<std::shared_ptr<ImageView>> pages_;
    int currentIndex_ = 0;
    std::unique_ptr<BannerTurns> turns_;
};

class VerticalCycleBanner : public View {
public:
    using PageViewCallback = std::function<std::shared_ptr<View>(int index)>;
    using PageCountCallback = std::function<int()>;
    using TapCallback = std::function<void(int index)>;

    static std::shared_ptr<VerticalCycleBanner> create(Rect frame, double interval);
    // Public for make_shared; use create() so setup() runs.
    VerticalCycleBanner(Rect frame, double interval);
    ~VerticalCycleBanner() override;

    double interval() const { return interval_; }
    void setPageViewCallback(PageViewCallback callback) { pageView_ = std::move(callback); }
    // Builds the pages from both callbacks (see above).
    void setPageCountCallback(PageCountCallback callback);
    void setTapCallback(TapCallback callback) { tap_ = std::move(callback); }

    int numberOfPages() const { return static_cast<int>(pages_.size()); }
    int currentIndex() const { return currentIndex_; }
    // Whether its timer runs now (never out of sight).
    bool isRolling() const;
    std::shared_ptr<View> pageAtIndex(int index) const;
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    void windowChanged(bool inSight);
    void buildPages();
    void placePages();
    void roll();
    void finishWrap();
    int pageOnScreen() const;
    void tapped();

    double interval_;
    PageViewCallback pageView_;
    PageCountCallback pageCount_;
    TapCallback tap_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<ScrollViewDelegate> scrollEvents_;
    std::vector<std::shared_ptr<View>> pages_;
    int currentIndex_ = 0;
    // Rolling from the last page to the first: the first page waits below the
    // last one until the move is over.
    bool wrapping_ = false;
    std::unique_ptr<BannerTurns> turns_;
};

}  // namespace ui
