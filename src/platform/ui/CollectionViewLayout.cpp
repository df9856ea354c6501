/*
 * The base layout places nothing: it gives an empty list, no item and no new layout on a change of
 * bounds.
 */
#include "platform/ui/CollectionViewLayout.h"

#include "platform/ui/CollectionView.h"

namespace ui {

CollectionViewLayout::~CollectionViewLayout() = default;

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForElementsInRect(const Rect&) const {
    return {};
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath&) const {
    return std::nullopt;
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect&) const { return false; }

// Does nothing to the view when the view is gone; the flag is still cleared.
void CollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (auto view = collectionView_.lock()) view->setNeedsLayout();
}

}  // namespace ui
