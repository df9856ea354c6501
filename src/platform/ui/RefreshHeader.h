#pragma once
// The pull-to-refresh header: a strip above a table's (or scroll view's)
// content that tells the user what a pull will do.
//
//   Idle        "下拉可以刷新"      the content is not pulled past the threshold
//   Pulling     "松开立即刷新"      pulled more than kHeight points past the top
//   Refreshing  "正在刷新数据中..." after release (or beginRefreshing)
//
// Releasing while Pulling, or calling beginRefreshing, makes the header
// Refreshing: the scroll view's top inset grows by kHeight so the header stays
// in view, and the handler and the delegate hear of it on the next run-loop
// turn. endRefreshing gives the inset back and returns to Idle.
//
// The header follows its scroll view as one of its scroll observers, so the
// scroll view's delegate may be set before or after it is attached. detach()
// (or attaching to another scroll view) undoes it.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"

namespace ui {

class ActivityIndicator;
class Label;
class RefreshHeader;

class RefreshHeaderDelegate {
public:
    virtual ~RefreshHeaderDelegate() = default;
    virtual void refreshViewBeginRefreshing(RefreshHeader&) {}
};

class RefreshHeader : public View {
public:
    enum class State { Idle, Pulling, Refreshing };

    static constexpr double kHeight = 54;
    static constexpr const char* kIdleText = "下拉可以刷新";
    static constexpr const char* kPullingText = "松开立即刷新";
    static constexpr const char* kRefreshingText = "正在刷新数据中...";

    using Handler = std::function<void()>;

    static std::shared_ptr<RefreshHeader> create();
    // Made and attached to `scrollView` in one step.
    static std::shared_ptr<RefreshHeader> attach(const std::shared_ptr<ScrollView>& scrollView, Handler handler = {});
    RefreshHeader();
    ~RefreshHeader() override;

    // Puts the header above the content of `scrollView` (none: detaches).
    void setScrollView(const std::shared_ptr<ScrollView>& scrollView);
    std::shared_ptr<ScrollView> scrollView() const { return scrollView_.lock(); }
    // Leaves the scroll view as it was before attaching (a refresh under way ends).
    void detach();

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    std::shared_ptr<RefreshHeaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RefreshHeaderDelegate> delegate) { delegate_ = std::move(delegate); }

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // Shows the header and refreshes; nothing when already refreshing.
    void beginRefreshing();
    void endRefreshing();

    // The state text shown.
    const std::string& stateText() const;
    const std::shared_ptr<Label>& stateLabel() const { return label_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    class Observer;
    friend class Observer;

    void setState(State state);
    // How far the content is pulled past its resting top, in points.
    double pullDistance(const ScrollView& scrollView) const;
    void scrolled(ScrollView& scrollView);
    void willEndDragging(ScrollView& scrollView, Point& target);
    void placeInScrollView();

    State state_ = State::Idle;
    Handler handler_;
    std::weak_ptr<RefreshHeaderDelegate> delegate_;
    std::weak_ptr<ScrollView> scrollView_;
    std::shared_ptr<Observer> observer_;
    double insetAdded_ = 0;
    unsigned refreshGeneration_ = 0;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ActivityIndicator> indicator_;
};

}  // namespace ui
