#pragma once
// A scrolling grid of item cells in sections, placed by a layout object
// (FlowLayout, or a subclass that adjusts what it computes).
//
// reloadData() asks the data source for the number of items, lets the layout
// prepare and sets the content size at once, then asks for the cells of the
// items inside the visible rectangle and puts each one where the layout's
// list (layoutAttributesForElementsInRect) says. Scrolling realises the items
// that come into view and puts the cells that leave it back in the reuse pool;
// a change of size lays the items out again. Before the first reloadData the
// first layout pass loads the data.
//
// Cells are made by class name through the ClassRegistry: registerClass(name,
// identifier) links a reuse identifier to a registered class, and
// dequeueReusableCellWithReuseIdentifier always returns a cell: a free one of
// the pool (after prepareForReuse), else a new one of the registered class, else
// a plain CollectionViewCell.
//
// A tap on a cell highlights it while the finger is down and selects it when
// it lifts (one item is selected at a time); the delegate hears
// didSelectItemAtIndexPath for every such tap. reloadData clears the selection.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    // Normally a dequeued cell; none leaves the item empty.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

class CollectionView : public ScrollView {
public:
    // None makes a FlowLayout with its default properties.
    static std::shared_ptr<CollectionView> create(Rect frame, std::shared_ptr<CollectionViewLayout> layout = nullptr);
    // Public for make_shared; use create() or View::make<T>() so setup() runs.
    CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    // Takes the layout (none keeps the current one) and lays the items out with it.
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // A new data source is asked at the next layout pass (or reloadData).
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    // The delegate also hears the scroll view's callbacks.
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    // --- cells ---
    // Links `identifier` to the class registered as `className` in the
    // ClassRegistry (its view factory must make a CollectionViewCell).
    void registerClass(const std::string& className, const std::string& identifier);
    // The same for T, registered in the ClassRegistry under `className` first
    // when that name is not known yet.
    template <class T>
    void registerClass(const std::string& className, const std::string& identifier);
    // Always a cell, framed as the layout places `indexPath`.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               const IndexPath& indexPath);

    // --- data ---
    void reloadData();
    // As of the last reload (1 before the first).
    int numberOfSections() const { return loaded_ ? static_cast<int>(items_.size()) : 1; }
    // As of the last reload.
    int numberOfItemsInSection(int section) const;

    // --- what is shown ---
    // The visible cell of the item; none when the item is not in view.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // In item order.
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;

    // --- selection ---
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    // The final state is set at once, animated or not.
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    // A finger tap on the visible part of the item's cell, through the root
    // view; false when the item is not in view.
    bool simulateTapOnItem(const IndexPath& indexPath);

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void setup() override;
    void contentOffsetDidChange() override;

private:
    bool isValidItem(const IndexPath& indexPath) const;
    void prepareLayout();
    void placeVisibleCells();
    void recycle(const std::shared_ptr<CollectionViewCell>& cell);
    std::shared_ptr<CollectionViewCell> cellOfTouch(const Touch& touch) const;
    void selectItemByTouch(const IndexPath& indexPath);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, std::string> classForIdentifier_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reusePool_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::map<IndexPath, Rect> framesBeingPlaced_;
    std::set<IndexPath> selected_;
    std::weak_ptr<CollectionViewCell> touchedCell_;
    std::vector<int> items_;  // per section
    bool loaded_ = false;
    bool busy_ = false;         // reloading or placing cells
    bool placeAgain_ = false;   // asked to place cells while busy
    bool reloadAgain_ = false;  // asked to reload while busy
};

template <class T>
void CollectionView::registerClass(const std::string& className, const std::string& identifier) {
    static_assert(std::is_base_of_v<CollectionViewCell, T>, "collection view cells derive from CollectionViewCell");
    auto& registry = ClassRegistry::shared();
    if (!registry.isRegistered(className)) registry.registerView<T>(className);
    registerClass(className, identifier);
}

}  // namespace ui
