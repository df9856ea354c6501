/*
 * Sets up an item cell for a collection view: setup() builds a content view that follows the
 * cell's size. A selected background view, when one is set, sits just below that content.
 * Selection and highlight only store a flag and then show or hide that background, and
 * prepareForReuse clears both flags.
 */
#include "platform/ui/CollectionViewCell.h"

namespace ui {

namespace {
// Lets a subview keep covering the cell when the cell's size changes.
constexpr unsigned kFollowSize = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
}

std::shared_ptr<CollectionViewCell> CollectionViewCell::create(Rect frame) {
    return View::make<CollectionViewCell>(frame);
}

void CollectionViewCell::setup() {
    View::setup();
    contentView_ = View::create(Rect{{0, 0}, bounds().size});
    contentView_->setAutoresizingMask(kFollowSize);
    addSubview(contentView_);
}

// Setting the same view again does nothing. The old view is only detached while this cell is still
// its superview.
void CollectionViewCell::setSelectedBackgroundView(const std::shared_ptr<View>& view) {
    if (selectedBackgroundView_ == view) return;
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    if (view) {
        view->setFrame(Rect{{0, 0}, bounds().size});
        view->setAutoresizingMask(kFollowSize);
        // Going below the content view keeps it behind everything the item shows.
        insertSubviewBelow(view, contentView_);
    }
    updateSelectedBackground();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateSelectedBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateSelectedBackground();
}

void CollectionViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateSelectedBackground();
}

// The background shows while either flag is set: a cell that is highlighted but not selected still
// shows it.
void CollectionViewCell::updateSelectedBackground() {
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

}  // namespace ui
