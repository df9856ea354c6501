/*
 * Shows data-source items as cells placed by a layout object inside a scroll view. reloadData
 * caches the per-section counts, has the layout prepare and sets the content size.
 * placeVisibleCells then reconciles the visible map against the layout's attributes for the
 * current bounds: it recycles cells that left and asks the data source for new ones, which are
 * dequeued from per-identifier pools. A busy flag turns reload and placement calls made during a
 * running reload or placement into flags that the running pass handles. Touches on a cell
 * highlight it, and when lifted inside, make it the single selection and tell the delegate.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/ui/FlowLayout.h"

namespace ui {

namespace {

// Passes a data source or layout may ask for again (by moving the offset while
// its cells are placed, say) before the view stops for this turn.
constexpr int kMaxPlacementPasses = 4;

Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
    const double y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
    // No overlap, or edges that only touch, give an empty Rect.
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect::make(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

std::shared_ptr<CollectionView> CollectionView::create(Rect frame, std::shared_ptr<CollectionViewLayout> layout) {
    return View::make<CollectionView>(frame, std::move(layout));
}

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<FlowLayout>()) {}

CollectionView::~CollectionView() = default;

void CollectionView::setup() {
    ScrollView::setup();
    // The back link needs shared_from_this, which the constructor cannot use; setting valid_ false
    // forces a prepare on the first layout.
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    layout_->valid_ = false;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    if (!layout || layout == layout_) return;
    // The old layout is unlinked only if it still points at this view.
    if (layout_->collectionView_.lock().get() == this) layout_->collectionView_.reset();
    layout_ = std::move(layout);
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    layout_->valid_ = false;
    // Before the first load, the new layout is prepared on the next layout pass instead.
    if (!loaded_) return setNeedsLayout();
    auto keep = shared_from_this();
    prepareLayout();
    placeVisibleCells();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // With loaded_ false, the next layoutSubviews runs reloadData.
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    layout_->invalidateLayout();  // a flow layout's sizes may come from the delegate
}

// --- cells ---

void CollectionView::registerClass(const std::string& className, const std::string& identifier) {
    classForIdentifier_[identifier] = className;
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath& indexPath) {
    std::shared_ptr<CollectionViewCell> cell;
    // Reuse is last in, first out, and only reused cells get prepareForReuse.
    if (auto pool = reusePool_.find(identifier); pool != reusePool_.end() && !pool->second.empty()) {
        cell = std::move(pool->second.back());
        pool->second.pop_back();
        cell->prepareForReuse();
    } else {
        if (auto it = classForIdentifier_.find(identifier); it != classForIdentifier_.end())
            cell = ClassRegistry::shared().createViewAs<CollectionViewCell>(it->second);
        // An unregistered identifier, or a registered class that is not a CollectionViewCell,
        // falls back to a plain cell.
        if (!cell) cell = CollectionViewCell::create();
        cell->reuseIdentifier_ = identifier;
    }
    // During placement the frame comes from the running pass, so the layout is not queried again.
    if (auto frame = framesBeingPlaced_.find(indexPath); frame != framesBeingPlaced_.end())
        cell->setFrame(frame->second);
    else if (auto attributes = layoutAttributesForItemAtIndexPath(indexPath))
        cell->setFrame(attributes->frame);
    return cell;
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewCell>& cell) {
    // Forgetting the touched cell keeps a touch that ends on it from selecting a recycled cell.
    if (touchedCell_.lock() == cell) touchedCell_.reset();
    cell->removeFromSuperview();
    reusePool_[cell->reuseIdentifier_].push_back(cell);
}

// --- data ---

void CollectionView::reloadData() {
    // Called during a reload or placement, it only flags a reload, which placeVisibleCells runs
    // when it finishes.
    if (busy_) {
        reloadAgain_ = true;
        return;
    }
    auto keep = shared_from_this();
    busy_ = true;
    for (const auto& [indexPath, cell] : visible_) recycle(cell);
    visible_.clear();
    selected_.clear();
    const auto source = dataSource();
    items_.clear();
    // Negative counts from the data source are clamped to zero.
    const int sections = source ? std::max(0, source->numberOfSectionsInCollectionView(*this)) : 0;
    for (int section = 0; section < sections; ++section)
        items_.push_back(std::max(0, source->numberOfItemsInSection(*this, section)));
    loaded_ = true;
    prepareLayout();
    // Cleared before placing, since placeVisibleCells itself does not run while busy.
    busy_ = false;
    placeVisibleCells();
}

int CollectionView::numberOfItemsInSection(int section) const {
    // Out-of-range sections count as empty.
    return section >= 0 && std::size_t(section) < items_.size() ? items_[std::size_t(section)] : 0;
}

bool CollectionView::isValidItem(const IndexPath& indexPath) const {
    return indexPath.row >= 0 && indexPath.row < numberOfItemsInSection(indexPath.section);
}

void CollectionView::prepareLayout() {
    layout_->prepareLayout();
    layout_->valid_ = true;
    // The content size follows each prepare, so the scrolling limits match the layout.
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::placeVisibleCells() {
    // A nested call, such as an offset change made while cells are placed, flags another pass for
    // the running loop.
    if (busy_) {
        placeAgain_ = true;
        return;
    }
    auto keep = shared_from_this();
    busy_ = true;
    int passes = 0;
    do {
        placeAgain_ = false;
        std::map<IndexPath, CollectionViewLayoutAttributes> wanted;
        for (auto& attributes : layout_->layoutAttributesForElementsInRect(bounds()))
            if (isValidItem(attributes.indexPath)) wanted.emplace(attributes.indexPath, std::move(attributes));
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            recycle(it->second);
            it = visible_.erase(it);
        }
        const auto source = dataSource();
        for (const auto& [indexPath, attributes] : wanted) {
            std::shared_ptr<CollectionViewCell> cell;
            if (auto it = visible_.find(indexPath); it != visible_.end()) {
                cell = it->second;
            } else {
                if (!source) continue;
                // The frame is published so that a dequeue inside cellForItemAtIndexPath sets it
                // without asking the layout.
                framesBeingPlaced_[indexPath] = attributes.frame;
                cell = source->cellForItemAtIndexPath(*this, indexPath);
                framesBeingPlaced_.erase(indexPath);
                if (!cell || indexPathForCell(*cell)) continue;  // none, or a cell already showing another item
                visible_[indexPath] = cell;
                // The cell is added only when it is not already a subview.
                if (cell->superview().get() != this) addSubview(cell);
            }
            cell->setFrame(attributes.frame);
            cell->setHidden(attributes.hidden);
            cell->setSelected(selected_.count(indexPath) > 0);
        }
    } while (placeAgain_ && !reloadAgain_ && ++passes < kMaxPlacementPasses);
    placeAgain_ = false;
    busy_ = false;
    // A reload deferred during placement runs now, with busy_ already cleared.
    if (reloadAgain_) {
        reloadAgain_ = false;
        reloadData();
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout after a load or a new data source does a full reload instead.
    if (!loaded_) return reloadData();
    auto keep = shared_from_this();
    // The layout is re-prepared when invalid, or when it asks to be on a bounds change; otherwise
    // only placement runs.
    if (!layout_->isValid() || layout_->shouldInvalidateLayoutForBoundsChange(bounds())) prepareLayout();
    placeVisibleCells();
}

void CollectionView::contentOffsetDidChange() {
    // Scrolling before the first load places nothing.
    if (loaded_) placeVisibleCells();
}

// --- what is shown ---

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    // A linear scan of the shown cells; a cell not currently shown gives nullopt.
    for (const auto& [indexPath, shown] : visible_)
        if (shown.get() == &cell) return indexPath;
    return std::nullopt;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    cells.reserve(visible_.size());
    for (const auto& [indexPath, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> items;
    items.reserve(visible_.size());
    for (const auto& [indexPath, cell] : visible_) items.push_back(indexPath);
    return items;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

// --- selection ---

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) {
    selected_.erase(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

void CollectionView::selectItemByTouch(const IndexPath& indexPath) {
    auto keep = shared_from_this();
    // Selection is single: every other selected cell that is shown is cleared first.
    for (const IndexPath& other : selected_)
        if (other != indexPath)
            if (auto cell = cellForItemAtIndexPath(other)) cell->setSelected(false);
    selected_ = {indexPath};
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(true);
    // The delegate is told after the cells are updated, and keep holds this view in case the
    // delegate drops it.
    if (auto d = delegate()) d->didSelectItemAtIndexPath(*this, indexPath);
}

bool CollectionView::simulateTapOnItem(const IndexPath& indexPath) {
    auto cell = cellForItemAtIndexPath(indexPath);
    if (!cell || cell->isHidden()) return false;
    // Taps the centre of the cell's visible part. For example, a 100×50 cell at y -20, in bounds
    // starting at y 0, shows 100×30 and is tapped at (50, 15).
    const Rect shown = intersection(cell->frame(), bounds());
    if (shown.isEmpty()) return false;
    simulateTapAt(shown.center());
    return true;
}

// --- touches ---

std::shared_ptr<CollectionViewCell> CollectionView::cellOfTouch(const Touch& touch) const {
    // Walks up from the touched view to its ancestor that is a direct subview, which counts only
    // if it is a shown cell.
    for (auto v = touch.view.lock(); v && v.get() != this; v = v->superview()) {
        if (v->superview().get() != this) continue;
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v);
        return cell && indexPathForCell(*cell) ? cell : nullptr;
    }
    return nullptr;
}

void CollectionView::touchesBegan(const Touch& touch) {
    auto cell = cellOfTouch(touch);
    // Touches outside any cell go to the scroll view.
    if (!cell) return ScrollView::touchesBegan(touch);
    touchedCell_ = cell;
    cell->setHighlighted(true);
}

void CollectionView::touchesEnded(const Touch& touch) {
    auto cell = touchedCell_.lock();
    touchedCell_.reset();
    if (!cell) return ScrollView::touchesEnded(touch);
    cell->setHighlighted(false);
    const auto indexPath = indexPathForCell(*cell);
    // Selects only if the cell is still shown and the touch ended inside it.
    if (indexPath && cell->pointInside(touch.locationIn(*cell))) selectItemByTouch(*indexPath);
}

void CollectionView::touchesCancelled(const Touch& touch) {
    auto cell = touchedCell_.lock();
    touchedCell_.reset();
    if (!cell) return ScrollView::touchesCancelled(touch);
    // A cancelled touch unhighlights the cell without selecting it.
    cell->setHighlighted(false);
}

}  // namespace ui
