/*
 * Shows one menu at a time: the singleton keeps the items, the target and a weak link to the
 * target view, and setMenuVisible builds an EditMenuView the size of the target's root view,
 * placing the bubble above the target rectangle (below it when that would come within kTopLimit of
 * the top). The view draws the bubble, answers hit tests and turns a finished touch into
 * performItemAt, which hides the menu before running the chosen action. A touch outside the bubble
 * goes through hideFromTouchOutside, which hides the view at once and takes it out of the tree on
 * a later run-loop turn. visible_ and menuView_ are the shared state all of these check.
 */
#include "platform/ui/EditMenu.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kItemHeight = 36;
constexpr double kItemPadding = 12;
constexpr double kArrowSize = 8;
constexpr double kEdgeMargin = 4;
constexpr double kTopLimit = 20;  // the status bar
const Font kItemFont = Font::system(14);
const Color kBubbleColor = Color::white(0.1, 0.92);
const Color kDividerColor = Color::white(1, 0.3);
}  // namespace

// The bubble over the whole of its host view; only the bubble takes touches.
class EditMenuView : public View {
public:
    explicit EditMenuView(Rect frame) : View(frame) {}

    Rect bubble;
    bool arrowUp = false;  // the bubble is below the target
    std::vector<std::string> titles;
    std::vector<double> widths;

    static double itemWidth(const std::string& title) {
        return TextMeasure::sizeOfText(title, kItemFont).width + 2 * kItemPadding;
    }

    // Walks the items left to right. For example, with the bubble at x 100 and widths 60 and 80, x
    // 150 is item 0 (150 < 160) and x 170 is item 1 (170 < 240).
    std::optional<std::size_t> itemAt(Point p) const {
        if (!bubble.contains(p)) return std::nullopt;
        double x = bubble.x();
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (p.x < x + widths[i]) return i;
            x += widths[i];
        }
        return std::nullopt;
    }

    Rect itemRect(std::size_t index) const {
        double x = bubble.x();
        for (std::size_t i = 0; i < index && i < widths.size(); ++i) x += widths[i];
        return Rect::make(x, bubble.y(), index < widths.size() ? widths[index] : 0, bubble.height());
    }

    // Answering null for a touch outside the bubble lets it reach the views underneath, after the
    // menu has been told to close.
    std::shared_ptr<View> hitTest(Point point) override {
        if (isHidden()) return nullptr;
        if (bubble.contains(point)) return shared_from_this();
        // A touch elsewhere closes the menu and goes to the views underneath.
        EditMenu::shared().hideFromTouchOutside();
        return nullptr;
    }

    // Only the end of a touch chooses an item; the other phases do nothing here.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch& touch) override {
        if (auto index = itemAt(touch.locationIn(*this))) EditMenu::shared().performItemAt(*index);
    }

    void draw(Painter& painter, const Rect&) const override {
        painter.fillRoundedRect(bubble, 8, kBubbleColor);
        // The arrow tip follows the target's centre but stays at least 10 points inside each end
        // of the bubble, so it never sits on the rounded corners.
        const double mid = std::clamp(arrowX, bubble.x() + 10, bubble.maxX() - 10);
        painter.beginPath();
        if (arrowUp) {
            painter.moveTo({mid - kArrowSize, bubble.y()});
            painter.lineTo({mid, bubble.y() - kArrowSize});
            painter.lineTo({mid + kArrowSize, bubble.y()});
        } else {
            painter.moveTo({mid - kArrowSize, bubble.maxY()});
            painter.lineTo({mid, bubble.maxY() + kArrowSize});
            painter.lineTo({mid + kArrowSize, bubble.maxY()});
        }
        painter.closePath();
        painter.fillPath(kBubbleColor);
        TextStyle style;
        style.font = kItemFont;
        style.color = Color::white();
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        const double line = TextMeasure::lineHeight(kItemFont);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const Rect r = itemRect(i);
            // A 0.5-point divider on the left edge of every item but the first, kept 6 points from
            // the top and bottom of the bubble.
            if (i > 0) painter.fillRect(Rect::make(r.x(), r.y() + 6, 0.5, r.height() - 12), kDividerColor);
            painter.drawText(titles[i], Rect::make(r.x(), r.midY() - line / 2, r.width(), line), style);
        }
    }

    double arrowX = 0;
};

EditMenu& EditMenu::shared() {
    static EditMenu menu;
    return menu;
}

void EditMenu::setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }

std::vector<std::string> EditMenu::itemTitles() const {
    std::vector<std::string> titles;
    for (const auto& item : items_) titles.push_back(item.title);
    return titles;
}

void EditMenu::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
    targetRect_ = rect;
    targetView_ = view;
}

void EditMenu::setMenuVisible(bool visible, bool) {
    if (menuView_) {
        // menuView_ is emptied before the old view leaves the tree; the local keeps that view
        // alive until removeFromSuperview returns.
        auto old = std::move(menuView_);
        old->removeFromSuperview();
    }
    visible_ = false;
    if (!visible) return;
    auto target = targetView_.lock();
    if (!target || items_.empty()) return;

    auto host = target->rootView();
    const Rect hostBounds = host->bounds();
    auto view = View::make<EditMenuView>(hostBounds);
    // Passes the target rectangle through window coordinates (null) into the host's own
    // coordinates.
    const Rect aim = host->convertRectFrom(target->convertRectTo(targetRect_, nullptr), nullptr);
    double width = 0;
    for (const auto& item : items_) {
        view->titles.push_back(item.title);
        view->widths.push_back(EditMenuView::itemWidth(item.title));
        width += view->widths.back();
    }
    double x = aim.midX() - width / 2;
    const double minX = hostBounds.x() + kEdgeMargin;
    // The upper bound is raised to minX when the bubble is wider than the host, because std::clamp
    // needs lo ≤ hi; the bubble then starts at the left margin. For example, with the target
    // centred at x 20 and a width of 120, x = −40 is clamped to 4.
    x = std::clamp(x, minX, std::max(minX, hostBounds.maxX() - kEdgeMargin - width));
    // Flips below the target when the bubble and arrow would reach into the top kTopLimit points.
    // For example, a target starting at y 30 gives y = 30 − 8 − 36 = −14, so the bubble moves to
    // the target's maxY plus 8.
    double y = aim.minY() - kArrowSize - kItemHeight;
    if (y < hostBounds.y() + kTopLimit) {
        y = aim.maxY() + kArrowSize;
        view->arrowUp = true;
    }
    view->bubble = Rect::make(x, y, width, kItemHeight);
    view->arrowX = aim.midX();
    host->addSubview(view);
    menuView_ = view;
    visible_ = true;
}

std::optional<Rect> EditMenu::menuFrame() const {
    if (!visible_ || !menuView_) return std::nullopt;
    return static_cast<const EditMenuView&>(*menuView_).bubble;
}

bool EditMenu::performItem(const std::string& title) {
    if (!visible_) return false;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].title == title) {
            performItemAt(i);
            return true;
        }
    return false;
}

bool EditMenu::simulateTapItem(const std::string& title) {
    if (!visible_ || !menuView_) return false;
    auto& view = static_cast<EditMenuView&>(*menuView_);
    for (std::size_t i = 0; i < view.titles.size(); ++i)
        if (view.titles[i] == title) {
            // performItemAt resets menuView_ while the simulated tap is still inside the view, so
            // this reference keeps the view alive until the tap returns.
            auto keep = menuView_;
            view.simulateTapAt(view.itemRect(i).center());
            // True only when the tap chose an item and the menu was hidden by it.
            return !visible_;
        }
    return false;
}

void EditMenu::performItemAt(std::size_t index) {
    if (!visible_ || index >= items_.size()) return;
    // The action is copied first, so it runs from its own copy even if it replaces the menu's
    // items. The menu is hidden before the action runs, so the action can show it again.
    auto action = items_[index].action;
    setMenuVisible(false);
    if (action) action();
}

void EditMenu::hideFromTouchOutside() {
    if (!visible_ || !menuView_) return;
    // Called while the tree is being hit-tested: hide now, take the view out afterwards.
    visible_ = false;
    menuView_->setHidden(true);
    std::weak_ptr<View> weak = menuView_;
    fnd::RunLoop::main().post([weak]() {
        auto& menu = EditMenu::shared();
        // Removes the view only if it is still the current menu; a menu shown meanwhile is left
        // alone.
        if (auto view = weak.lock(); view && view == menu.menuView_) {
            menu.menuView_.reset();
            view->removeFromSuperview();
        }
    });
}

void EditMenu::reset() {
    setMenuVisible(false);
    items_.clear();
    targetView_.reset();
    targetRect_ = Rect{};
}

}  // namespace ui
