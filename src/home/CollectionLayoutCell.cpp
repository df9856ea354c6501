/*
 * Gives the grid layout cells their one-picture tile and their shared collection-view plumbing.
 * PictureItemCell adds an image view at set-up, framed by pictureFrame or pinned to every edge.
 * CollectionLayoutCell answers the data-source and delegate calls from the stored section's layout
 * type: counts come from getCollectionViewCountType, items from getActivityModel, and taps go to
 * gotoActivityModelType. Size, inset and filling go to virtual hooks. Dequeuing uses
 * itemReuseIdentifier_, which makeCollectionView sets, so the view has to be built through that
 * template.
 */
#include "home/CollectionLayoutCell.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace kvn {

void PictureItemCell::setup() {
    ui::CollectionViewCell::setup();
    imageView_ = ui::ImageView::create();
    contentView()->addSubview(imageView_);
    if (const auto frame = pictureFrame())
        imageView_->setFrame(*frame);
    else
        imageView_->constraints().edges();
}

std::int32_t CollectionLayoutCell::storedLayoutType() const {
    const auto& section = dataSource();
    // Without a stored section, a null pointer is passed on instead of a section.
    return getLayoutMdodel(section ? &*section : nullptr);
}

int CollectionLayoutCell::numberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(getCollectionViewCountType(storedLayoutType()));
}

std::shared_ptr<ui::CollectionViewCell> CollectionLayoutCell::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                     const ui::IndexPath& indexPath) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier(itemReuseIdentifier_, indexPath);
    // The item may be null for an index past the section's items, for example a padded tile, so
    // fillItem has to cope with that.
    fillItem(*cell, getActivityModel(indexPath.item(), storedLayoutType()), indexPath.item());
    return cell;
}

void CollectionLayoutCell::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    gotoActivityModelType(storedLayoutType(), indexPath.item());
}

std::optional<ui::Size> CollectionLayoutCell::sizeForItemAtIndexPath(ui::CollectionView&, const ui::FlowLayout&,
                                                                     const ui::IndexPath& indexPath) {
    return itemSize(indexPath.item());
}

std::optional<ui::EdgeInsets> CollectionLayoutCell::insetForSectionAtIndex(ui::CollectionView&, const ui::FlowLayout&,
                                                                           int) {
    return sectionInset();
}

void CollectionLayoutCell::stillEdges(ui::CollectionView& view) {
    view.setShowsHorizontalScrollIndicator(false);
    view.setShowsVerticalScrollIndicator(false);
    view.setBounces(false);
}

std::shared_ptr<ui::FlowLayout> CollectionLayoutCell::makeFlowLayout(ui::ScrollDirection direction, double interitem,
                                                                     double line) {
    auto layout = std::make_shared<ui::FlowLayout>();
    layout->setScrollDirection(direction);
    layout->setMinimumInteritemSpacing(interitem);
    layout->setMinimumLineSpacing(line);
    return layout;
}

void CollectionLayoutCell::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item,
                                    long long) {
    // Cells of other classes are left as dequeued; subclasses that use them override fillItem.
    if (auto* tile = dynamic_cast<PictureItemCell*>(&cell)) setPicture(*tile->imageView(), item);
}

void CollectionLayoutCell::setPicture(ui::ImageView& view, const std::shared_ptr<ActivityModel>& item) {
    if (!item) {
        // Cells are reused, so without this clearing a blank tile would keep the previous item's
        // picture.
        view.setImage(nullptr);
        return;
    }
    const auto placeholderName = item->localPicImgName();
    // A missing picUrl is passed as an empty URL, so only the placeholder, if there is one, is
    // shown.
    view.setImageWithURL(item->picUrl.value_or(""), placeholderName ? ui::Image::named(*placeholderName) : nullptr);
}

}  // namespace kvn
