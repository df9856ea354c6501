#include "platform/ui/CycleBanner.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/foundation/WhileAlive.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowWatch.h"

namespace ui {

namespace {

using fnd::whileAlive;

bool usableInterval(double seconds) { return std::isfinite(seconds) && seconds > 0; }

// Shows `address` in `view`: "http…" through the image cache over the
// placeholder, anything else as a named picture (the placeholder when there is none).
void showPicture(ImageView& view, const std::string& address, const std::shared_ptr<Image>& placeholder) {
    if (address.rfind("http", 0) == 0) {
        view.setImageWithURL(address, placeholder);
        return;
    }
    auto named = Image::named(address);
    view.setImage(named ? named : placeholder);
}

}  // namespace

// A banner's turns: every `interval` seconds of loop time while the banner is in sight (in a
// window the desktop shows). A turn changes only the banner (which keeps its changes
// within). Out of sight (a tab not shown, a window iconified or covered) the banner arms no
// timer and wakes nothing: the clock keeps only when its next turn was due, and back in
// sight it tells how many turns came due meanwhile, so the banner stands on the page those
// would have reached; its turns go on on the same beat.
class BannerTurns {
public:
    BannerTurns(View& banner, std::function<void()> turn) : banner_(banner), turn_(std::move(turn)) {}
    ~BannerTurns() { disarm(); }

    void start(double interval) {
        stop();
        interval_ = interval;
        due_ = fnd::Clock::now() + interval;
        if (inSight(banner_)) arm();
    }
    void stop() {
        disarm();
        interval_ = 0;
    }
    // Counting turns, in sight or not.
    bool started() const { return interval_ > 0; }
    bool armed() const { return timer_ && timer_->isValid(); }

    // The banner came into sight (true) or went out of it. Going, the timer goes and the
    // beat is kept. Coming back, the timer runs again on the beat, and the turns that came
    // due meanwhile are returned (0 when going).
    int moved(bool inSight) {
        if (!inSight) {
            if (armed()) due_ = timer_->fireDate();
            disarm();
            return 0;
        }
        if (!started() || armed()) return 0;
        const double now = fnd::Clock::now();
        double missed = 0;
        if (now >= due_) {
            missed = std::floor((now - due_) / interval_) + 1;
            due_ += missed * interval_;
        }
        arm();
        return static_cast<int>(std::min(missed, double(1 << 30)));
    }
    // The page `turns` on from `page`, of `pages`.
    static int pageAfter(int page, int turns, int pages) {
        return static_cast<int>((static_cast<long long>(page) + turns) % pages);
    }

private:
    void arm() {
        std::weak_ptr<View> banner = banner_.weak_from_this();
        timer_ = fnd::Timer::scheduled(interval_, true, [banner, turn = turn_](fnd::Timer&) {
            auto view = banner.lock();
            if (!view) return;
            noteChangesWithin(*view);
            turn();
            // A turn starts a slide from the page on screen: nothing shows moved until
            // the slide's first step, whose frame draws the banner with all of it.
            fnd::workShowsNothing();
        });
        timer_->setFireDate(due_);
    }
    void disarm() {
        if (timer_) timer_->invalidate();
        timer_.reset();
    }

    View& banner_;
    std::function<void()> turn_;
    double interval_ = 0;
    double due_ = 0;   // the next turn's date
    std::shared_ptr<fnd::Timer> timer_;
};

namespace {

// Hands the banner's scroll view's events on to the callbacks a banner sets.
class ScrollEventRelay : public ScrollViewDelegate {
public:
    std::function<void()> didScroll;
    std::function<void()> willBeginDragging;
    std::function<void(bool willDecelerate)> didEndDragging;
    std::function<void()> didEndDecelerating;
    std::function<void()> didEndScrollingAnimation;

    void scrollViewDidScroll(ScrollView&) override { call(didScroll); }
    void scrollViewWillBeginDragging(ScrollView&) override { call(willBeginDragging); }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override {
        if (didEndDragging) didEndDragging(willDecelerate);
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { call(didEndDecelerating); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { call(didEndScrollingAnimation); }

private:
    static void call(const std::function<void()>& callback) {
        if (callback) callback();
    }
};

// The scroll view a banner pages through, as big as the banner: no scroll
// indicators, `events` as its delegate, a tap anywhere on it calling `tapped`.
std::shared_ptr<ScrollView> makeBannerScrollView(Size size, const std::shared_ptr<ScrollViewDelegate>& events,
                                                 std::function<void()> tapped) {
    auto scrollView = ScrollView::create(Rect{{0, 0}, size});
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    scrollView->setDelegate(events);
    scrollView->addGestureRecognizer(
        TapGestureRecognizer::create([tapped = std::move(tapped)](GestureRecognizer&) { tapped(); }));
    return scrollView;
}

}  // namespace

// ============================================================================
// CycleBanner

std::shared_ptr<CycleBanner> CycleBanner::create(Rect frame) { return View::make<CycleBanner>(frame); }

CycleBanner::CycleBanner(Rect frame) : View(frame) {}

CycleBanner::~CycleBanner() = default;

void CycleBanner::setup() {
    View::setup();
    setKeepsChangesWithin(true);   // its pages slide and its dots change inside it
    std::weak_ptr<CycleBanner> weak = std::static_pointer_cast<CycleBanner>(shared_from_this());
    turns_ = std::make_unique<BannerTurns>(*this, whileAlive(weak, &CycleBanner::scrollToNextPage));
    watchWindow(shared_from_this(), whileAlive(weak, &CycleBanner::windowChanged));
    auto events = std::make_shared<ScrollEventRelay>();
    events->didScroll = whileAlive(weak, &CycleBanner::pageScrolled);
    events->willBeginDragging = whileAlive(weak, &CycleBanner::stopTimer);
    events->didEndDragging = whileAlive(weak, [](const auto& self, bool willDecelerate) {
        if (!willDecelerate) self->leaveCopyPage();
        self->startTimer();
    });
    events->didEndDecelerating = whileAlive(weak, &CycleBanner::leaveCopyPage);
    events->didEndScrollingAnimation = events->didEndDecelerating;
    scrollEvents_ = events;
    scrollView_ = makeBannerScrollView(bounds().size, scrollEvents_, whileAlive(weak, &CycleBanner::tapped));
    scrollView_->setPagingEnabled(true);
    addSubview(scrollView_);
    pageControl_ = PageControl::create();
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setHidesForSinglePage(true);
    addSubview(pageControl_);
    layoutPages();
}

void CycleBanner::setImageURLStrings(std::vector<std::string> addresses) {
    stopTimer();
    addresses_ = std::move(addresses);
    currentIndex_ = 0;
    buildPages();
    startTimer();
}

void CycleBanner::setPlaceholderImage(std::shared_ptr<Image> image) { placeholder_ = std::move(image); }

void CycleBanner::setAutoScrollTimeInterval(double seconds) {
    interval_ = seconds;
    stopTimer();
    startTimer();
}

void CycleBanner::setAutoScroll(bool on) {
    autoScroll_ = on;
    stopTimer();
    startTimer();
}

bool CycleBanner::isAutoScrolling() const { return turns_->armed(); }

void CycleBanner::windowChanged(bool inSight) {
    const int missed = turns_->moved(inSight);
    if (missed == 0 || numberOfPages() <= 1) return;
    // On the page the turns missed out of sight would have reached, at once.
    currentIndex_ = BannerTurns::pageAfter(currentIndex_, missed, numberOfPages());
    scrollView_->setContentOffset(Point{(currentIndex_ + 1) * bounds().width(), 0});
    updatePageControl();
}

void CycleBanner::setPageControlStyle(CycleBannerPageControlStyle style) {
    style_ = style;
    updatePageControl();
}

void CycleBanner::setPageControlAlignment(CycleBannerPageControlAlignment alignment) {
    alignment_ = alignment;
    layoutPages();
}

void CycleBanner::setCurrentPageDotImage(std::shared_ptr<Image> image) {
    currentDotImage_ = std::move(image);
    updatePageControl();
}

void CycleBanner::setPageDotImage(std::shared_ptr<Image> image) {
    dotImage_ = std::move(image);
    updatePageControl();
}

void CycleBanner::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updatePageControl();
}

std::shared_ptr<ImageView> CycleBanner::imageViewAtIndex(int index) const {
    if (index < 0 || index >= numberOfPages()) return nullptr;
    const std::size_t page = static_cast<std::size_t>(scrollPageCount() > numberOfPages() ? index + 1 : index);
    return page < pages_.size() ? pages_[page] : nullptr;
}

int CycleBanner::scrollPageCount() const {
    const int n = numberOfPages();
    return n > 1 ? n + 2 : n;
}

int CycleBanner::indexOfScrollPage(int page) const {
    const int n = numberOfPages();
    if (n <= 1) return 0;
    return ((page - 1) % n + n) % n;
}

void CycleBanner::buildPages() {
    for (const auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    const int count = scrollPageCount();
    for (int page = 0; page < count; ++page) {
        auto view = ImageView::create();
        showPicture(*view, addresses_[static_cast<std::size_t>(indexOfScrollPage(page))], placeholder_);
        scrollView_->addSubview(view);
        pages_.push_back(view);
    }
    scrollView_->setScrollEnabled(numberOfPages() > 1);
    layoutPages();
}

void CycleBanner::layoutPages() {
    const Size size = bounds().size;
    // A turn or a finger under way goes on through a layout that keeps the banner's size.
    const bool underWay = scrollView_->frame().size == size &&
                          (scrollView_->isMovingOnItsOwn() || scrollView_->isDragging());
    scrollView_->setFrame(Rect{{0, 0}, size});
    for (std::size_t page = 0; page < pages_.size(); ++page)
        pages_[page]->setFrame(Rect::make(static_cast<double>(page) * size.width, 0, size.width, size.height));
    scrollView_->setContentSize(Size{static_cast<double>(pages_.size()) * size.width, size.height});
    const int page = numberOfPages() > 1 ? currentIndex_ + 1 : 0;
    if (!underWay) scrollView_->setContentOffset(Point{page * size.width, 0});

    const double dotsWidth = PageControl::sizeForNumberOfPages(numberOfPages()).width;
    const double x = alignment_ == CycleBannerPageControlAlignment::Right ? size.width - dotsWidth - kDotsMargin
                                                                          : (size.width - dotsWidth) / 2;
    pageControl_->setFrame(Rect::make(x, size.height - kDotsMargin - kDotsHeight, dotsWidth, kDotsHeight));
    updatePageControl();
}

void CycleBanner::layoutSubviews() {
    View::layoutSubviews();
    layoutPages();
}

void CycleBanner::updatePageControl() {
    const bool pictures = style_ == CycleBannerPageControlStyle::Animated;
    pageControl_->setPageIndicatorImage(pictures ? dotImage_ : nullptr);
    pageControl_->setCurrentPageIndicatorImage(pictures ? currentDotImage_ : nullptr);
    pageControl_->setNumberOfPages(numberOfPages());
    pageControl_->setCurrentPage(currentIndex_);
    pageControl_->setHidesForSinglePage(hidesForSinglePage_);
    pageControl_->setHidden(numberOfPages() == 0 || (hidesForSinglePage_ && numberOfPages() == 1));
}

void CycleBanner::startTimer() {
    if (!autoScroll_ || numberOfPages() <= 1 || !usableInterval(interval_) || turns_->started()) return;
    turns_->start(interval_);
}

void CycleBanner::stopTimer() { turns_->stop(); }

void CycleBanner::scrollToNextPage() {
    const int n = numberOfPages();
    if (n <= 1) return;
    leaveCopyPage();  // off a copy page first
    // The next page (the copy of the first after the last) slides in; the dots follow
    // the pages as they pass the middle.
    const int page = currentIndex_ + 2;
    scrollView_->setContentOffset(Point{page * bounds().width(), 0}, true);
}

void CycleBanner::leaveCopyPage() {
    const int n = numberOfPages();
    const double width = bounds().width();
    if (n <= 1 || width <= 0) return;
    const int page = static_cast<int>(std::lround(scrollView_->contentOffset().x / width));
    if (page == 0 || page == n + 1) scrollView_->setContentOffset(Point{(indexOfScrollPage(page) + 1) * width, 0});
}

void CycleBanner::pageScrolled() {
    const double width = bounds().width();
    if (numberOfPages() <= 1 || width <= 0) return;
    currentIndex_ = indexOfScrollPage(static_cast<int>(std::lround(scrollView_->contentOffset().x / width)));
    updatePageControl();
}

void CycleBanner::tapped() {
    if (numberOfPages() == 0) return;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->didSelectItemAtIndex(*this, currentIndex_);
}

// ============================================================================
// VerticalCycleBanner

std::shared_ptr<VerticalCycleBanner> VerticalCycleBanner::create(Rect frame, double interval) {
    return View::make<VerticalCycleBanner>(frame, interval);
}

VerticalCycleBanner::VerticalCycleBanner(Rect frame, double interval) : View(frame), interval_(interval) {}

VerticalCycleBanner::~VerticalCycleBanner() = default;

void VerticalCycleBanner::setup() {
    View::setup();
    setKeepsChangesWithin(true);   // its pages roll by inside it
    std::weak_ptr<VerticalCycleBanner> weak = std::static_pointer_cast<VerticalCycleBanner>(shared_from_this());
    turns_ = std::make_unique<BannerTurns>(*this, whileAlive(weak, &VerticalCycleBanner::roll));
    watchWindow(shared_from_this(), whileAlive(weak, &VerticalCycleBanner::windowChanged));
    auto events = std::make_shared<ScrollEventRelay>();
    events->didEndScrollingAnimation = whileAlive(weak, &VerticalCycleBanner::finishWrap);
    scrollEvents_ = events;
    scrollView_ = makeBannerScrollView(bounds().size, scrollEvents_, whileAlive(weak, &VerticalCycleBanner::tapped));
    scrollView_->setScrollEnabled(false);
    addSubview(scrollView_);
}

void VerticalCycleBanner::setPageCountCallback(PageCountCallback callback) {
    pageCount_ = std::move(callback);
    buildPages();
}

bool VerticalCycleBanner::isRolling() const { return turns_->armed(); }

void VerticalCycleBanner::windowChanged(bool inSight) {
    const int missed = turns_->moved(inSight);
    if (missed == 0 || numberOfPages() == 0) return;
    // On the page the rolls missed out of sight would have reached, at once.
    currentIndex_ = BannerTurns::pageAfter(currentIndex_, missed, numberOfPages());
    wrapping_ = false;
    placePages();
}

std::shared_ptr<View> VerticalCycleBanner::pageAtIndex(int index) const {
    if (index < 0 || index >= numberOfPages()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

void VerticalCycleBanner::buildPages() {
    auto keep = shared_from_this();
    wrapping_ = false;
    for (const auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    // Copies: a callback may hand over new callbacks.
    const PageCountCallback countOf = pageCount_;
    const PageViewCallback viewOf = pageView_;
    const int count = countOf && viewOf ? std::max(0, countOf()) : 0;
    for (int i = 0; i < count; ++i) {
        auto page = viewOf(i);
        if (!page) page = View::create(Rect{{0, 0}, bounds().size});
        scrollView_->addSubview(page);
        pages_.push_back(std::move(page));
    }
    if (pages_.empty()) {
        turns_->stop();
        currentIndex_ = 0;
    } else if (currentIndex_ >= numberOfPages()) {
        currentIndex_ = 0;
    }
    placePages();
    if (pages_.empty() || turns_->started() || !usableInterval(interval_)) return;
    turns_->start(interval_);
}

void VerticalCycleBanner::placePages() {
    const Size size = bounds().size;
    scrollView_->setFrame(Rect{{0, 0}, size});
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const Rect f = pages_[i]->frame();
        pages_[i]->setFrame(Rect::make(f.x(), static_cast<double>(i) * size.height, f.width(), f.height()));
    }
    scrollView_->setContentSize(Size{size.width, static_cast<double>(pages_.size()) * size.height});
    scrollView_->setContentOffset(Point{0, currentIndex_ * size.height});
}

void VerticalCycleBanner::layoutSubviews() {
    View::layoutSubviews();
    // A roll under way goes on through a layout that keeps the ticker's size.
    if (scrollView_->isMovingOnItsOwn() && scrollView_->frame().size == bounds().size) return;
    wrapping_ = false;
    placePages();
}

void VerticalCycleBanner::roll() {
    const int n = numberOfPages();
    if (n == 0) return;
    auto keep = shared_from_this();
    finishWrap();
    const double height = bounds().height();
    if (currentIndex_ + 1 < n) {
        ++currentIndex_;
        scrollView_->setContentOffset(Point{0, currentIndex_ * height}, true);
        return;
    }
    // The page after the last is the first: it waits below the last one.
    currentIndex_ = 0;
    wrapping_ = true;
    const Rect first = pages_.front()->frame();
    pages_.front()->setFrame(Rect::make(first.x(), n * height, first.width(), first.height()));
    scrollView_->setContentSize(Size{bounds().width(), (n + 1) * height});
    scrollView_->setContentOffset(Point{0, n * height}, true);
}

void VerticalCycleBanner::finishWrap() {
    if (!wrapping_) return;
    wrapping_ = false;
    placePages();
}

int VerticalCycleBanner::pageOnScreen() const {
    // The index moves on as a roll starts; the page most of the ticker shows is the one
    // the content offset is nearest (the first again past the last, while it wraps).
    const int n = numberOfPages();
    const double height = bounds().height();
    const double at = scrollView_->contentOffset().y / height;
    if (n == 0 || !(height > 0) || !std::isfinite(at)) return currentIndex_;
    const long long page = std::llround(std::clamp(at, 0.0, double(n)));
    return static_cast<int>(page % n);
}

void VerticalCycleBanner::tapped() {
    if (pages_.empty()) return;
    auto keep = shared_from_this();
    const TapCallback tap = tap_;
    if (tap) tap(pageOnScreen());
}

}  // namespace ui
