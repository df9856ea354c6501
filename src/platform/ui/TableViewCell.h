#pragma once
// A table row's view. Everything the row shows goes into contentView; the
// default styles also offer a text label, a detail label and an image view,
// made on first use. A new cell is 320 × 44 at the origin; the table sets the
// row's frame once its data source has returned the cell.
//
// Selection shows the selected background view (a light grey one unless set)
// behind the content, unless the selection style is None. A hairline
// separator is drawn along the bottom edge unless the table switches it off.
// While the row offers deletion (after a swipe) a red button with the
// delete title sits at the right edge and the content moves left by its width.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle : int {
    Default,   // text label (and image view); no detail label
    Value1,    // text label left, detail label right-aligned, grey
    Value2,    // as Value1
    Subtitle,  // text label above, smaller detail label below
};

enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

enum class TableViewCellAccessoryType { None, DisclosureIndicator };

enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    static constexpr double kDefaultWidth = 320;
    static constexpr double kDefaultHeight = 44;
    // The room a disclosure indicator takes at the right edge.
    static constexpr double kAccessoryWidth = 33;

    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style = TableViewCellStyle::Default,
                                                 const std::string& reuseIdentifier = {});
    // Public for make_shared; use create() or View::make<T>() so setup() runs.
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // --- content ---
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    // None for the default style.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);

    // --- selection ---
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    // Shown behind the content while selected or highlighted; none: a light grey view.
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const std::shared_ptr<View>& view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // The table calls this before it hands the cell out again from its reuse
    // pool: the base clears selection, highlight and the delete button and
    // makes the cell opaque again. Subclasses reset their own content.
    virtual void prepareForReuse();

    // The room the built-in labels and image keep from the cell's left and right
    // edges: 15 points unless set.
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins);

    // --- separator (set by the table) ---
    bool showsSeparator() const { return showsSeparator_; }
    void setShowsSeparator(bool shows);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    static Color defaultSeparatorColor();
    // The hairline along the bottom edge, in the cell's coordinates; empty when not shown.
    Rect separatorRect() const;

    // --- delete confirmation (driven by the table) ---
    bool isShowingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    // The red button, while shown.
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return deleteButton_; }
    void showDeleteConfirmation(const std::string& title, std::function<void()> onConfirm);
    void hideDeleteConfirmation();

    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;

private:
    void layoutNow();
    void updateSelectionBackground();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> defaultSelectedBackground_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool showsSeparator_ = true;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    Color separatorColor_ = defaultSeparatorColor();
    EdgeInsets layoutMargins_{0, 15, 0, 15};
    std::shared_ptr<Button> deleteButton_;
};

}  // namespace ui
