/*
 * Builds and lays out a table row: setup makes the content view, and the text label, detail label
 * and image view are made inside it on first request. The accessory, the selection background and
 * the delete button are direct subviews of the cell rather than of the content view. Every change
 * that moves geometry (size, margins, accessory, delete button, a new label) ends in layoutNow,
 * which places everything synchronously. Selection and highlight both go through
 * updateSelectionBackground, which keeps at most one background view in the cell, at index 0. The
 * separator is painted in draw and is not a subview.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

namespace ui {

namespace {

// Used three ways: the gap right of the accessory, the gap between image and text, and the delete
// title's padding on each side.
constexpr double kMargin = 15;
constexpr uint32_t kSeparatorColor = 0xC8C7CC;
constexpr uint32_t kSelectedColor = 0xD9D9D9;
constexpr uint32_t kDeleteColor = 0xFF3B30;
constexpr uint32_t kDetailColor = 0x8E8E93;
constexpr double kDeleteFontSize = 15;
// Example: a title measuring 30 points gives ceil(30) + 2 × 15 = 60, which this minimum raises to
// 74.
constexpr double kDeleteMinWidth = 74;

// The grey chevron of a row that opens another screen.
class DisclosureIndicator : public View {
public:
    explicit DisclosureIndicator(Rect frame) : View(frame) {}
    // Both strokes stay a point inside the top, bottom and left edges and meet 1.5 points short of
    // the right edge's middle.
    void draw(Painter& painter, const Rect& b) const override {
        painter.beginPath();
        painter.moveTo({b.x() + 1, b.y() + 1});
        painter.lineTo({b.maxX() - 1.5, b.midY()});
        painter.lineTo({b.x() + 1, b.maxY() - 1});
        painter.strokePath(Color::hex(0xC7C7CC), 2);
    }
};

}  // namespace

// Built through make so that setup runs after construction; the constructor alone leaves
// contentView_ null.
std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, const std::string& reuseIdentifier) {
    return make<TableViewCell>(style, reuseIdentifier);
}

// Only stores style and frame; no subviews exist until setup, so layoutNow returns early before
// then.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect::make(0, 0, kDefaultWidth, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}

void TableViewCell::setup() {
    View::setup();
    setBackgroundColor(Color::white());
    // The content view is moved left by the delete button's width, and clipping hides the part
    // that leaves the cell's left edge.
    setClipsToBounds(true);
    contentView_ = View::create(bounds());
    addSubview(contentView_);
    // contentView_ now exists, so this first pass sizes it to the whole cell, as no accessory is
    // set yet.
    layoutNow();
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    // Asking for the label creates it, and from then on it takes part in layout even if it never
    // gets text.
    if (!textLabel_) {
        textLabel_ = Label::create();
        textLabel_->setFont(Font::system(17));
        contentView_->addSubview(textLabel_);
        layoutNow();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Returns null on every call for Default, so callers must check before using the result.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = Label::create();
        // Subtitle gets a smaller font in the default colour; Value1 and Value2 get the grey,
        // right-aligned detail text.
        if (style_ == TableViewCellStyle::Subtitle) {
            detailTextLabel_->setFont(Font::system(12));
        } else {
            detailTextLabel_->setFont(Font::system(17));
            detailTextLabel_->setTextColor(Color::hex(kDetailColor));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(detailTextLabel_);
        layoutNow();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = ImageView::create();
        // Index 0 puts the image under any label already in the content view.
        contentView_->insertSubview(imageView_, 0);
        layoutNow();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // Returning early keeps an existing indicator instead of building a new one.
    if (type == accessoryType_) return;
    accessoryType_ = type;
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_.reset();
    if (type == TableViewCellAccessoryType::DisclosureIndicator) {
        // Its 8 × 13 size is what layoutNow reads to centre it vertically and place it from the
        // right edge.
        accessoryView_ = View::make<DisclosureIndicator>(Rect::make(0, 0, 8, 13));
        addSubview(accessoryView_);
    }
    layoutNow();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateSelectionBackground();
}

void TableViewCell::setSelectedBackgroundView(const std::shared_ptr<View>& view) {
    // The old custom view leaves the cell unless it is the same view; the new one is only inserted
    // once something is shown.
    if (selectedBackgroundView_ && selectedBackgroundView_ != view) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    updateSelectionBackground();
}

void TableViewCell::setSelected(bool selected, bool /*animated*/) {
    selected_ = selected;
    updateSelectionBackground();
}

void TableViewCell::setHighlighted(bool highlighted, bool /*animated*/) {
    highlighted_ = highlighted;
    updateSelectionBackground();
}

void TableViewCell::updateSelectionBackground() {
    // Example: selected with style Default and no custom view shows the grey view, made once and
    // kept; style None hides every background even while selected.
    const bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    std::shared_ptr<View> background = selectedBackgroundView_;
    if (!background && show) {
        if (!defaultSelectedBackground_) {
            defaultSelectedBackground_ = View::create();
            defaultSelectedBackground_->setBackgroundColor(Color::hex(kSelectedColor));
        }
        background = defaultSelectedBackground_;
    }
    // Only the one in use stays in the cell.
    for (const auto& candidate : {selectedBackgroundView_, defaultSelectedBackground_})
        if (candidate && (candidate != background || !show) && candidate->superview().get() == this)
            candidate->removeFromSuperview();
    if (!show || !background) return;
    background->setFrame(bounds());
    // Index 0 keeps the background behind the content view and the other subviews.
    if (background->superview().get() != this) insertSubview(background, 0);
}

// Labels, image, accessory and separator settings are left as they are.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    hideDeleteConfirmation();
    setAlpha(1);
    setHidden(false);
}

// These setters only store the value; it takes effect the next time draw or separatorRect reads
// it.
void TableViewCell::setShowsSeparator(bool shows) { showsSeparator_ = shows; }

void TableViewCell::setSeparatorInset(EdgeInsets inset) { separatorInset_ = inset; }

Color TableViewCell::defaultSeparatorColor() { return Color::hex(kSeparatorColor); }

void TableViewCell::setSeparatorColor(const Color& color) { separatorColor_ = color; }

void TableViewCell::setLayoutMargins(EdgeInsets margins) {
    layoutMargins_ = margins;
    layoutNow();
}

Rect TableViewCell::separatorRect() const {
    if (!showsSeparator_) return Rect{};
    const Rect b = bounds();
    constexpr double kHairline = 0.5;
    // Example: a 320 × 44 cell with the default inset of 15 on the left gives (15, 43.5, 305,
    // 0.5); insets wider than the cell give zero width.
    return Rect::make(b.x() + separatorInset_.left, b.maxY() - kHairline,
                      std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), kHairline);
}

void TableViewCell::draw(Painter& painter, const Rect& bounds) const {
    View::draw(painter, bounds);
    // Painted after the base drawing, so it lies over the cell's background colour.
    if (showsSeparator_) painter.fillRect(separatorRect(), separatorColor_);
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onConfirm) {
    // Any earlier button is taken down first, so at most one delete button exists.
    hideDeleteConfirmation();
    deleteButton_ = Button::create(ButtonType::Custom);
    deleteButton_->setTitle(title);
    deleteButton_->setTitleColor(Color::white());
    deleteButton_->setFont(Font::system(kDeleteFontSize));
    deleteButton_->setBackgroundColor(Color::hex(kDeleteColor));
    deleteButton_->addTarget(
        [onConfirm = std::move(onConfirm)](Control&) {
            if (onConfirm) onConfirm();
        },
        ControlEventTouchUpInside);
    addSubview(deleteButton_);
    // Lays out the new button and slides the content left by its width.
    layoutNow();
}

void TableViewCell::hideDeleteConfirmation() {
    // Returns early without a button, which lets prepareForReuse call it unconditionally.
    if (!deleteButton_) return;
    // The button may be running its action right now; it keeps itself alive for that.
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    layoutNow();
}

void TableViewCell::setFrame(const Rect& frame) {
    const Size old = bounds().size;
    View::setFrame(frame);
    // A pure move keeps the size, and every frame is set in the cell's own coordinates, so no
    // relayout is needed.
    if (!(bounds().size == old)) layoutNow();
}

void TableViewCell::setBounds(const Rect& b) {
    const Size old = bounds().size;
    View::setBounds(b);
    if (!(bounds().size == old)) layoutNow();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    // A regular layout pass ends in the same placement as the immediate one.
    layoutNow();
}

// Lays the built-in parts out at once, so frames read right after a change are final.
void TableViewCell::layoutNow() {
    // Nothing to place before setup has run.
    if (!contentView_) return;
    const Rect b = bounds();
    double deleteWidth = 0;
    if (deleteButton_) {
        const Size text = TextMeasure::sizeOfText(deleteButton_->currentTitle().value_or(""), Font::system(kDeleteFontSize));
        deleteWidth = std::max(kDeleteMinWidth, std::ceil(text.width) + 2 * kMargin);
        // The button fills the full height at the right edge.
        deleteButton_->setFrame(Rect::make(b.width() - deleteWidth, 0, deleteWidth, b.height()));
    }
    const double accessoryWidth = accessoryView_ ? kAccessoryWidth : 0;
    const double cw = std::max(0.0, b.width() - accessoryWidth);
    const double h = b.height();
    // The content keeps its width and only shifts left, so its right part passes under the button.
    // Example: 320 wide with an indicator and a 74-wide button gives cw = 287 and a frame from x =
    // −74 to 213.
    contentView_->setFrame(Rect::make(-deleteWidth, 0, cw, h));
    if (accessoryView_) {
        const Size a = accessoryView_->bounds().size;
        // Continuing that example: x = 320 − 15 − 8 − 74 = 223, and y = (44 − 13) / 2 = 15.5.
        accessoryView_->setFrame(Rect::make(b.width() - kMargin - a.width - deleteWidth, (h - a.height) / 2, a.width, a.height));
    }
    for (const auto& background : {selectedBackgroundView_, defaultSelectedBackground_})
        if (background && background->superview().get() == this) background->setFrame(b);

    const double left = layoutMargins_.left, right = layoutMargins_.right;
    double textX = left;
    // An image view with an image gets its fitting size, centred vertically, and pushes the text
    // right by that width plus 15; without an image it collapses to an empty rectangle and takes
    // no room.
    if (imageView_ && imageView_->image()) {
        const Size s = imageView_->sizeThatFits({});
        imageView_->setFrame(Rect::make(left, (h - s.height) / 2, s.width, s.height));
        textX = left + s.width + kMargin;
    } else if (imageView_) {
        imageView_->setFrame(Rect{});
    }
    // Measured in the content view's coordinates, so the accessory's room is already excluded
    // through cw.
    const double textWidth = std::max(0.0, cw - textX - right);
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame(Rect::make(textX, 0, textWidth, h));
            break;
        case TableViewCellStyle::Subtitle: {
            const double th = textLabel_ ? TextMeasure::lineHeight(textLabel_->font()) : 0;
            const double dh = detailTextLabel_ ? TextMeasure::lineHeight(detailTextLabel_->font()) : 0;
            // The two lines are centred as one block; with h = 44, th = 20 and dh = 14, top = 5.
            const double top = (h - th - dh) / 2;
            if (textLabel_) textLabel_->setFrame(Rect::make(textX, top, textWidth, th));
            if (detailTextLabel_) detailTextLabel_->setFrame(Rect::make(textX, top + th, textWidth, dh));
            break;
        }
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2: {
            double dw = 0;
            if (detailTextLabel_) {
                // The detail keeps its fitting width, capped at textWidth, against the right
                // margin, and the text label takes the rest. Example: cw 320, margins 15, no
                // image: textWidth 290; a 60-wide detail sits at x 245 and the text label is 230
                // wide.
                dw = std::min(textWidth, std::ceil(detailTextLabel_->sizeThatFits({}).width));
                detailTextLabel_->setFrame(Rect::make(cw - right - dw, 0, dw, h));
            }
            if (textLabel_) textLabel_->setFrame(Rect::make(textX, 0, std::max(0.0, textWidth - dw), h));
            break;
        }
    }
}

}  // namespace ui
