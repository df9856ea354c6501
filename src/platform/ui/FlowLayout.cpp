/*
 * Lays out a collection view's items in lines. prepareLayout asks the delegate, or else the
 * layout's properties, for every section's sizes and spacings. It fills each line greedily and
 * stores every item's frame in attributes_, in section and item order, with sectionStart_ giving
 * each section's first index. The query methods only read what the last prepareLayout stored, and
 * every setter invalidates the layout so that the next pass recomputes it.
 */
#include "platform/ui/FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Lengths from properties or the delegate: anything not finite, or negative, is 0.
double length(double value) { return std::isfinite(value) && value > 0 ? value : 0; }
// Cleans each part on its own, so one negative inset side becomes 0 and leaves the others as they
// are.
Size length(Size size) { return Size{length(size.width), length(size.height)}; }
EdgeInsets length(EdgeInsets e) { return EdgeInsets{length(e.top), length(e.left), length(e.bottom), length(e.right)}; }

}  // namespace

void FlowLayout::setScrollDirection(ScrollDirection direction) {
    direction_ = direction;
    invalidateLayout();
}

void FlowLayout::setItemSize(Size size) {
    itemSize_ = size;
    invalidateLayout();
}

void FlowLayout::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void FlowLayout::setMinimumInteritemSpacing(double spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void FlowLayout::setSectionInset(EdgeInsets inset) {
    sectionInset_ = inset;
    invalidateLayout();
}

void FlowLayout::setHeaderReferenceSize(Size size) {
    headerSize_ = size;
    invalidateLayout();
}

// Cleared first, so with no collection view the layout holds no items and a zero content size.
void FlowLayout::prepareLayout() {
    attributes_.clear();
    sectionStart_.clear();
    contentSize_ = {};
    auto view = collectionView();
    if (!view) return;
    CollectionView& cv = *view;
    const Size viewSize = cv.bounds().size;
    preparedFor_ = viewSize;
    // The delegate is consulted only when it is a CollectionViewDelegateFlowLayout; any other
    // delegate leaves every value to the properties.
    const auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv.delegate());
    // "Along" runs inside a line, "across" from line to line (the scroll direction).
    const bool vertical = direction_ == ScrollDirection::Vertical;

    double across = 0;  // where the next section starts
    for (int section = 0; section < cv.numberOfSections(); ++section) {
        const int count = cv.numberOfItemsInSection(section);
        const EdgeInsets inset =
            length(flow ? flow->insetForSectionAtIndex(cv, *this, section).value_or(sectionInset_) : sectionInset_);
        const double lineSpacing = length(
            flow ? flow->minimumLineSpacingForSectionAtIndex(cv, *this, section).value_or(lineSpacing_) : lineSpacing_);
        const double itemSpacing =
            length(flow ? flow->minimumInteritemSpacingForSectionAtIndex(cv, *this, section).value_or(interitemSpacing_)
                        : interitemSpacing_);
        const Size header =
            length(flow ? flow->referenceSizeForHeaderInSection(cv, *this, section).value_or(headerSize_) : headerSize_);

        // The available length may be zero or negative when the insets exceed the view; each line
        // then holds one item, because the first item of a line always joins it.
        const double available =
            vertical ? viewSize.width - inset.left - inset.right : viewSize.height - inset.top - inset.bottom;
        const double alongStart = vertical ? inset.left : inset.top;
        // Each section starts past its header gap and then its leading inset.
        across += (vertical ? header.height : header.width) + (vertical ? inset.top : inset.left);

        const std::size_t base = attributes_.size();
        sectionStart_.push_back(base);
        // A negative count gives an empty section, but its start is still recorded so that section
        // numbers stay aligned with sectionStart_.
        attributes_.resize(base + static_cast<std::size_t>(std::max(0, count)));
        std::vector<Size> sizes(attributes_.size() - base);
        for (int i = 0; i < count; ++i) {
            const IndexPath indexPath = IndexPath::forItem(i, section);
            sizes[std::size_t(i)] =
                length(flow ? flow->sizeForItemAtIndexPath(cv, *this, indexPath).value_or(itemSize_) : itemSize_);
            attributes_[base + std::size_t(i)].indexPath = indexPath;
        }

        std::size_t first = 0;
        int lines = 0;
        while (first < sizes.size()) {
            // Fill the line greedily.
            double used = 0, thickness = 0;
            std::size_t end = first;
            while (end < sizes.size()) {
                const double along = vertical ? sizes[end].width : sizes[end].height;
                // For example, with 320 available, spacing 10 and items 100 wide: 100, then 210,
                // then 320 ≤ 320.01 all fit, and the fourth item (430) starts a new line.
                if (end > first && used + itemSpacing + along > available + kFitTolerance) break;
                used += (end > first ? itemSpacing : 0) + along;
                thickness = std::max(thickness, vertical ? sizes[end].height : sizes[end].width);
                ++end;
            }
            // Line spacing goes only between lines of the same section, never before a section's
            // first line.
            if (lines > 0) across += lineSpacing;
            // Place it from the leading edge, each item centred across the line.
            double along = alongStart;
            for (std::size_t i = first; i < end; ++i) {
                const Size s = sizes[i];
                const double alongSize = vertical ? s.width : s.height;
                const double acrossSize = vertical ? s.height : s.width;
                const double acrossPos = across + (thickness - acrossSize) / 2;
                attributes_[base + i].frame = vertical ? Rect::make(along, acrossPos, s.width, s.height)
                                                       : Rect::make(acrossPos, along, s.width, s.height);
                // Items advance by exactly the minimum spacing; any leftover length stays at the
                // trailing end.
                along += alongSize + itemSpacing;
            }
            across += thickness;
            ++lines;
            first = end;
        }
        across += vertical ? inset.bottom : inset.right;
    }
    contentSize_ = vertical ? Size{viewSize.width, across} : Size{across, viewSize.height};
}

// Scans every item in stored order and returns copies of those whose frames overlap the rectangle,
// with no index used.
std::vector<CollectionViewLayoutAttributes> FlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> found;
    for (const auto& attributes : attributes_)
        if (attributes.frame.intersects(rect)) found.push_back(attributes);
    return found;
}

std::optional<CollectionViewLayoutAttributes> FlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
    // A negative section or row, or a section past the last one prepared, has no attributes.
    if (indexPath.section < 0 || std::size_t(indexPath.section) >= sectionStart_.size() || indexPath.row < 0)
        return std::nullopt;
    const std::size_t index = sectionStart_[std::size_t(indexPath.section)] + std::size_t(indexPath.row);
    // A section ends where the next one begins; the last one ends with the list.
    const std::size_t end = std::size_t(indexPath.section) + 1 < sectionStart_.size()
                                ? sectionStart_[std::size_t(indexPath.section) + 1]
                                : attributes_.size();
    if (index >= end) return std::nullopt;
    return attributes_[index];
}

// Only the size that lines are filled along matters, so a change of origin (scrolling) or of the
// other dimension keeps the layout.
bool FlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
    return direction_ == ScrollDirection::Vertical ? newBounds.width() != preparedFor_.width
                                                   : newBounds.height() != preparedFor_.height;
}

}  // namespace ui
