#pragma once
// The shared edit menu: a dark bubble of items ("Copy", "Paste", ...) shown
// above a rectangle of a view (below it when there is no room above). The
// caller sets the items and the target, then shows the menu; choosing an item
// hides the menu and runs the item's action. A touch anywhere outside the
// bubble closes the menu and goes on to the view underneath.

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;

struct MenuItem {
    std::string title;
    std::function<void()> action;
};

class EditMenu {
public:
    static EditMenu& shared();

    static constexpr const char* kCopyTitle = "Copy";
    static constexpr const char* kPasteTitle = "Paste";
    static MenuItem copyItem(std::function<void()> action) { return MenuItem{kCopyTitle, std::move(action)}; }
    static MenuItem pasteItem(std::function<void()> action) { return MenuItem{kPasteTitle, std::move(action)}; }

    void setMenuItems(std::vector<MenuItem> items);
    const std::vector<MenuItem>& menuItems() const { return items_; }
    std::vector<std::string> itemTitles() const;

    // The rectangle the menu points at, in `view`'s coordinates.
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
    Rect targetRect() const { return targetRect_; }
    std::shared_ptr<View> targetView() const { return targetView_.lock(); }

    bool isMenuVisible() const { return visible_; }
    // Shows the menu over the target view's window (its root view when it is
    // in none). Without a target view or items it stays hidden.
    void setMenuVisible(bool visible, bool animated = false);
    // The bubble in the coordinates of the view it is shown over; none while hidden.
    std::optional<Rect> menuFrame() const;

    // Chooses the item with the title: hides the menu, then runs the action.
    // False when the menu is hidden or has no such item.
    bool performItem(const std::string& title);
    // A finger tap on the item in the bubble, through the view tree.
    bool simulateTapItem(const std::string& title);

    // Hidden, no items, no target (between tests).
    void reset();

private:
    EditMenu() = default;
    friend class EditMenuView;
    void performItemAt(std::size_t index);
    void hideFromTouchOutside();

    std::vector<MenuItem> items_;
    Rect targetRect_;
    std::weak_ptr<View> targetView_;
    bool visible_ = false;
    std::shared_ptr<View> menuView_;
};

}  // namespace ui
