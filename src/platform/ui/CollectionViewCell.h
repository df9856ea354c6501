#pragma once
// An item's view in a collection view. Everything the item shows goes into
// contentView, which always covers the cell. While the cell is selected or
// highlighted its selected background view (none unless set) shows behind the
// content. Subclasses build their views in setup() after calling the base.

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class CollectionViewCell : public View {
public:
    static std::shared_ptr<CollectionViewCell> create(Rect frame = {});
    // Public for make_shared; use create() or View::make<T>() so setup() runs.
    explicit CollectionViewCell(Rect frame = {}) : View(frame) {}

    // The identifier the collection view made or dequeued the cell under.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }

    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const std::shared_ptr<View>& view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // Called before the collection view hands the cell out again from its
    // reuse pool: the base clears selection and highlight. Subclasses reset
    // their own content.
    virtual void prepareForReuse();

protected:
    void setup() override;

private:
    friend class CollectionView;
    void updateSelectedBackground();

    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
