#pragma once
// The base of collection view layouts: where each item of the view's
// prepareLayout() whenever its data was reloaded, its size changed or the
// layout was invalidated, then places the cells of layoutAttributesForElementsInRect
// for its visible rectangle, exactly as that list says.
//
// A subclass may replace layoutAttributesForElementsInRect: it receives copies
// from the base, may change them freely and returns them in item order.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace ui {

class CollectionView;

// Where one item sits, in the content's coordinates. A plain value: every list
// a layout hands out is a copy its receiver may change.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    Rect frame;
    bool hidden = false;

    Size size() const { return frame.size; }
    Point center() const { return frame.center(); }
    friend bool operator==(const CollectionViewLayoutAttributes&, const CollectionViewLayoutAttributes&) = default;
};

class CollectionViewLayout {
public:
    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout();
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The view this layout works for (set when the view takes the layout).
    std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

    // Computes the layout from the view's size and its data source; the base does nothing.
    virtual void prepareLayout() {}
    // The size of everything the layout placed, as of the last prepareLayout().
    virtual Size collectionViewContentSize() const { return {}; }
    // The items whose frames meet `rect`, in item order; copies.
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const;
    // One item's attributes; none when the item is not laid out.
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const;
    // Whether a change of the view's bounds to `newBounds` needs a new layout
    // (the flow layout answers yes when the size changes).
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;

    // Asks the view for a new layout pass (prepareLayout runs before it places cells again).
    void invalidateLayout();
    bool isValid() const { return valid_; }

private:
    friend class CollectionView;
    std::weak_ptr<CollectionView> collectionView_;
    bool valid_ = false;
};

}  // namespace ui
