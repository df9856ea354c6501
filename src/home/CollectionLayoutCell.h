#pragma once
// What the layout cells with an item grid or strip share: the cell is its
// collection view's data source and flow-layout delegate; the item count is the
// stored section's count for its own layout type, a tap reports the item, and
// each subclass gives its item size and fills its item cells.

#include "home/LayoutCell.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FlowLayout.h"

namespace ui {
class ImageView;
}

namespace kvn {

// A tile that shows one picture.
class PictureItemCell : public ui::CollectionViewCell {
public:
    using ui::CollectionViewCell::CollectionViewCell;
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

protected:
    void setup() override;
    // The picture's frame inside the tile (none: all four edges on the content view).
    virtual std::optional<ui::Rect> pictureFrame() const { return std::nullopt; }

private:
    std::shared_ptr<ui::ImageView> imageView_;
};

class CollectionLayoutCell : public LayoutCell,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegateFlowLayout {
public:
    using LayoutCell::LayoutCell;

    // The layout type of the stored section (0 without one).
    std::int32_t storedLayoutType() const;

    // ---- data source and delegate ----
    int numberOfItemsInSection(ui::CollectionView&, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::FlowLayout&,
                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, const ui::FlowLayout&, int) override;

    // Sets `view`'s picture from the item's picUrl with its localPicImgName
    // picture as placeholder (none: the picture is cleared).
    static void setPicture(ui::ImageView& view, const std::shared_ptr<ActivityModel>& item);

protected:
    // The grid: a collection view with `layout`, this cell as data source and
    // delegate, `itemClass` registered under `reuseIdentifier`.
    template <class ItemCell>
    std::shared_ptr<ui::CollectionView> makeCollectionView(ui::Rect frame, std::shared_ptr<ui::FlowLayout> layout,
                                                           const std::string& itemClass,
                                                           const std::string& reuseIdentifier) {
        auto view = ui::CollectionView::create(frame, std::move(layout));
        view->registerClass<ItemCell>(itemClass, reuseIdentifier);
        itemReuseIdentifier_ = reuseIdentifier;
        const auto self = std::dynamic_pointer_cast<CollectionLayoutCell>(shared_from_this());
        view->setDataSource(self);
        view->setDelegate(self);
        setCollectionView(view);
        return view;
    }
    // No scroll indicators and no bouncing.
    static void stillEdges(ui::CollectionView& view);
    static std::shared_ptr<ui::FlowLayout> makeFlowLayout(ui::ScrollDirection direction, double interitem,
                                                          double line);

    // The size of item `index`.
    virtual ui::Size itemSize(long long index) const = 0;
    virtual ui::EdgeInsets sectionInset() const { return {}; }
    // Fills an item cell for item `index` (none past the items); the base sets
    // the picture of a PictureItemCell.
    virtual void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index);

private:
    std::string itemReuseIdentifier_;
};

}  // namespace kvn
