/*
 * Drives a pull-to-refresh strip placed above a scroll view's content. An Observer registered with
 * the scroll view passes its scroll and end-of-drag events to scrolled and willEndDragging, which
 * move the header between Idle, Pulling and Refreshing through setState. beginRefreshing grows the
 * scroll view's top inset by kHeight, records it in insetAdded_, and posts the handler and
 * delegate call to the main run loop, tagged with refreshGeneration_. endRefreshing and the
 * destructor take back exactly insetAdded_. setScrollView and detach call shared_from_this, so the
 * header must already be held by a shared_ptr, as create makes it.
 */
#include "platform/ui/RefreshHeader.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
constexpr uint32_t kTextColor = 0x5A5A5A;
constexpr double kFontSize = 14;
constexpr double kIndicatorGap = 10;  // between the wheel and the text
}  // namespace

// Hears the scroll view for the header.
class RefreshHeader::Observer : public ScrollViewDelegate {
public:
    // Holds the header weakly: the header owns this observer through observer_ and the scroll view
    // keeps only a weak entry, so neither keeps the other alive, and events arriving after the
    // header is gone are dropped.
    explicit Observer(std::weak_ptr<View> header) : header_(std::move(header)) {}

    void scrollViewDidScroll(ScrollView& sv) override {
        if (auto h = header()) h->scrolled(sv);
    }
    void scrollViewWillEndDragging(ScrollView& sv, Point, Point& target) override {
        if (auto h = header()) h->willEndDragging(sv, target);
    }

private:
    // The cast holds because setScrollView builds each Observer from the header's own
    // weak_from_this.
    std::shared_ptr<RefreshHeader> header() const { return std::static_pointer_cast<RefreshHeader>(header_.lock()); }
    std::weak_ptr<View> header_;
};

std::shared_ptr<RefreshHeader> RefreshHeader::create() { return make<RefreshHeader>(); }

std::shared_ptr<RefreshHeader> RefreshHeader::attach(const std::shared_ptr<ScrollView>& scrollView, Handler handler) {
    auto header = create();
    header->setHandler(std::move(handler));
    header->setScrollView(scrollView);
    return header;
}

// Starts kHeight points above the content origin with zero width; placeInScrollView gives it the
// scroll view's width.
RefreshHeader::RefreshHeader() : View(Rect::make(0, -kHeight, 0, kHeight)) {}

RefreshHeader::~RefreshHeader() {
    // Still a subview means still owned by the scroll view, so here it is not
    // one any more; only the scroll view's inset may need restoring (its
    // observer entry has expired with observer_).
    auto sv = scrollView_.lock();
    if (!sv) return;
    if (insetAdded_ != 0) {
        EdgeInsets inset = sv->contentInset();
        inset.top -= insetAdded_;
        sv->setContentInset(inset);
    }
}

void RefreshHeader::setup() {
    View::setup();
    setAutoresizingMask(AutoresizingFlexibleWidth);
    label_ = Label::create();
    label_->setFont(Font::boldSystem(kFontSize));
    label_->setTextColor(Color::hex(kTextColor));
    label_->setTextAlignment(TextAlignment::Center);
    addSubview(label_);
    indicator_ = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
    addSubview(indicator_);
    // Needs label_ and indicator_ made first; it sets the idle text and stops the wheel.
    setState(State::Idle);
}

void RefreshHeader::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    label_->setFrame(b);
    const double textWidth = label_->sizeThatFits({}).width;
    const Size wheel = indicator_->bounds().size;
    // Puts the wheel just left of the centred text, vertically centred. Example: width 320, text
    // 100 wide, wheel 20 wide gives x = 160 - 50 - 10 - 20 = 80.
    indicator_->setFrame(Rect::make(b.midX() - textWidth / 2 - kIndicatorGap - wheel.width, (b.height() - wheel.height) / 2,
                                    wheel.width, wheel.height));
}

const std::string& RefreshHeader::stateText() const { return label_->text(); }

void RefreshHeader::setState(State state) {
    state_ = state;
    switch (state) {
        case State::Idle: label_->setText(kIdleText); break;
        case State::Pulling: label_->setText(kPullingText); break;
        case State::Refreshing: label_->setText(kRefreshingText); break;
    }
    if (state == State::Refreshing)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    setNeedsLayout();
}

// --- attaching ---

void RefreshHeader::setScrollView(const std::shared_ptr<ScrollView>& scrollView) {
    // Holds the header alive across detach, which may drop the superview's reference.
    auto keep = shared_from_this();
    detach();
    if (!scrollView) return;
    scrollView_ = scrollView;
    observer_ = std::make_shared<Observer>(weak_from_this());
    scrollView->addScrollObserver(observer_);
    scrollView->addSubview(keep);
    placeInScrollView();
}

void RefreshHeader::placeInScrollView() {
    auto sv = scrollView_.lock();
    if (!sv) return;
    setFrame(Rect::make(0, -kHeight, sv->bounds().width(), kHeight));
    layoutSubviews();
}

void RefreshHeader::detach() {
    auto keep = shared_from_this();
    auto sv = scrollView_.lock();
    // Ends the refresh while scrollView_ is still set, so the inset goes back to the old scroll
    // view instead of only zeroing insetAdded_.
    if (sv && isRefreshing()) endRefreshing();
    if (sv && observer_) sv->removeScrollObserver(observer_.get());
    if (sv && superview() == sv) removeFromSuperview();
    observer_.reset();
    scrollView_.reset();
    // Covers a scroll view that has already expired, where endRefreshing above was skipped.
    if (state_ != State::Idle) setState(State::Idle);
}

// --- pulling and refreshing ---

double RefreshHeader::pullDistance(const ScrollView& sv) const {
    // Leaves out the header's own inset. Example: a 64-point top inset plus 54 added gives 118;
    // with an offset y of -130 the pull is 130 - 64 = 66.
    const double restingTop = sv.contentInset().top - insetAdded_;
    return -restingTop - sv.contentOffset().y;
}

void RefreshHeader::scrolled(ScrollView& sv) {
    // A glide or a programmatic offset change never changes the state; only a finger does.
    if (state_ == State::Refreshing || !sv.isDragging()) return;
    // A pull of 60 gives Pulling; exactly 54 stays Idle.
    const State next = pullDistance(sv) > kHeight ? State::Pulling : State::Idle;
    if (next != state_) setState(next);
}

void RefreshHeader::willEndDragging(ScrollView& sv, Point& target) {
    if (state_ != State::Pulling) return;
    // Runs before target is set, so the inset read next already includes kHeight.
    beginRefreshing();
    // Come to rest with the header in view.
    target.y = -sv.contentInset().top;
}

void RefreshHeader::beginRefreshing() {
    if (state_ == State::Refreshing) return;
    setState(State::Refreshing);
    if (auto sv = scrollView_.lock()) {
        EdgeInsets inset = sv->contentInset();
        inset.top += kHeight;
        // Assigned rather than added; the Refreshing check above keeps it from stacking.
        insetAdded_ = kHeight;
        sv->setContentInset(inset);
        // Shows the header when the content sits below the new top. Example: the inset goes from 0
        // to 54, offset 0 > -54, so it animates to -54.
        if (!sv->isDragging() && sv->contentOffset().y > -inset.top)
            sv->setContentOffset({sv->contentOffset().x, -inset.top}, true);
    }
    // endRefreshing or a later begin bumps the count, so a posted call whose turn comes after
    // either does nothing.
    const unsigned generation = ++refreshGeneration_;
    fnd::RunLoop::main().post([weak = weak_from_this(), generation]() {
        auto self = std::static_pointer_cast<RefreshHeader>(weak.lock());
        if (!self || self->refreshGeneration_ != generation || !self->isRefreshing()) return;
        if (self->handler_) {
            // The copy keeps the function alive if it calls setHandler while running.
            auto handler = self->handler_;  // it may replace itself
            handler();
        }
        if (auto d = self->delegate_.lock()) d->refreshViewBeginRefreshing(*self);
    });
}

void RefreshHeader::endRefreshing() {
    if (state_ != State::Refreshing) return;
    // Cancels a callback still waiting in the run loop.
    ++refreshGeneration_;
    setState(State::Idle);
    auto sv = scrollView_.lock();
    if (!sv) {
        insetAdded_ = 0;
        return;
    }
    EdgeInsets inset = sv->contentInset();
    inset.top -= insetAdded_;
    insetAdded_ = 0;
    sv->setContentInset(inset);
    // Moves the content back only if it sits above the new top and no finger holds it.
    if (!sv->isDragging() && sv->contentOffset().y < -inset.top)
        sv->setContentOffset({sv->contentOffset().x, -inset.top}, true);
}

}  // namespace ui
