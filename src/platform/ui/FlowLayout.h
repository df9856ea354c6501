#pragma once
// The flow layout: items in lines across the scroll direction, filled in item
// order. An item joins the current line while the line, one inter-item spacing
// and the item fit the available length (the view's width or height less the
// section insets) within kFitTolerance, so items that fill a line exactly stay
// on it however the sizes were computed. Items are packed from the leading
// edge at the minimum inter-item spacing (a partial last line stays there too)
// and centred across their line; lines follow each other at the minimum line
// spacing. Nothing is rounded to pixels. The content size is the insets plus
// the lines plus the spacings between them along the scroll direction, and the
// view's own size across it.
//
// Each section starts a new line; a section's header is an empty gap of the
// header size's height (width when scrolling horizontally) before its inset.
//
// The view's delegate, when it is a CollectionViewDelegateFlowLayout, may
// answer each item's size, the section insets, the two spacings and the header
// sizes; what it leaves unanswered comes from the layout's properties.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"

namespace ui {

class FlowLayout;

enum class ScrollDirection { Vertical, Horizontal };

// Per-item answers of the view's delegate; none keeps the layout's property.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const FlowLayout&, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, const FlowLayout&, int /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, const FlowLayout&,
                                                                      int /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, const FlowLayout&,
                                                                           int /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, const FlowLayout&, int /*section*/) {
        return std::nullopt;
    }
};

class FlowLayout : public CollectionViewLayout {
public:
    static constexpr double kFitTolerance = 0.01;

    FlowLayout() = default;

    ScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(ScrollDirection direction);
    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets inset);
    // Every section's header size unless the delegate answers; none by default.
    Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(Size size);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    // A new width (vertical) or height (horizontal) refills the lines.
    bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const override;

private:
    ScrollDirection direction_ = ScrollDirection::Vertical;
    Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    EdgeInsets sectionInset_;
    Size headerSize_{0, 0};

    std::vector<CollectionViewLayoutAttributes> attributes_;  // section, then item order
    std::vector<std::size_t> sectionStart_;                    // each section's first index in attributes_
    Size contentSize_;
    Size preparedFor_;  // the view's size at the last prepareLayout()
};

}  // namespace ui
