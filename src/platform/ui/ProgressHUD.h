#pragma once
// The progress HUD: a dark rounded box with white text, centred over a view,
// that shows a spinner, a text or a custom view with a label and a detail
// text under it. The HUD covers its whole superview (and so takes the touches
// meant for it unless user interaction is turned off).
//
// Layout: the indicator (spinner or custom view), the label (one line) and the
// details (wrapped) stack top to bottom, 4 points apart, each centred; the box
// fits them plus `margin` on every side, is at least minSize (square when
// asked), and is centred in the HUD moved by xOffset / yOffset. Positions are
// rounded to whole points as the kit does.
//
// show/hide: the HUD fades in and out (0.3 s when animated); a hidden HUD has
// alpha 0. When it has faded out it leaves its superview if
// removeFromSuperViewOnHide is set, then runs the completion block.
// hide(animated, afterDelay) waits on the main run loop first.

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class ActivityIndicator;
class Label;

enum class ProgressHUDMode {
    Indeterminate,  // the spinner (default)
    Text,           // the labels only
    CustomView,     // `customView` in place of the spinner
};

class ProgressHUD : public View {
public:
    // A HUD sized to `view`'s bounds, not yet added to it, not yet shown.
    static std::shared_ptr<ProgressHUD> create(const std::shared_ptr<View>& view);
    static std::shared_ptr<ProgressHUD> create(Rect frame = {});
    explicit ProgressHUD(Rect frame = {}) : View(frame) {}

    // Makes a HUD for `view`, adds it on top and shows it.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides the topmost HUD of `view` (removing it once hidden). False when it has none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    // Hides every HUD of `view` that way; returns how many.
    static int hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated);
    // The topmost HUD among `view`'s subviews; none when there is none.
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<View>& view);

    static constexpr double kPadding = 4;
    static constexpr double kAnimationDuration = 0.3;

    // --- content ---
    ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode mode);
    const std::string& labelText() const { return labelText_; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(const std::string& text);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);

    // --- look ---
    const Font& labelFont() const { return labelFont_; }
    void setLabelFont(const Font& font);
    const Font& detailsLabelFont() const { return detailsFont_; }
    void setDetailsLabelFont(const Font& font);
    const Color& labelColor() const { return labelColor_; }
    void setLabelColor(const Color& color);
    const Color& detailsLabelColor() const { return detailsColor_; }
    void setDetailsLabelColor(const Color& color);
    // The box colour; default black at 0.8.
    const Color& color() const { return color_; }
    void setColor(const Color& color) { color_ = color; }
    double cornerRadius() const { return boxCornerRadius_; }
    void setCornerRadius(double radius) { boxCornerRadius_ = radius; }
    double margin() const { return margin_; }
    void setMargin(double margin);
    double xOffset() const { return xOffset_; }
    void setXOffset(double offset);
    double yOffset() const { return yOffset_; }
    void setYOffset(double offset);
    Size minSize() const { return minSize_; }
    void setMinSize(Size size);
    bool isSquare() const { return square_; }
    void setSquare(bool square);
    // Darkens the whole HUD area behind the box.
    bool dimBackground() const { return dimBackground_; }
    void setDimBackground(bool dim) { dimBackground_ = dim; }

    // --- showing and hiding ---
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    // Runs once each time the HUD has been hidden.
    void setCompletionBlock(std::function<void()> block) { completion_ = std::move(block); }

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds on the main run loop (the HUD is kept alive until then).
    void hide(bool animated, double delay);
    // Shown and not (being) hidden.
    bool isShowing() const { return showing_; }

    // --- layout (read by tests) ---
    // The box in the HUD's bounds.
    Rect bezelRect() const;
    std::shared_ptr<Label> label() const { return label_; }
    std::shared_ptr<Label> detailsLabel() const { return detailsLabel_; }
    // The spinner, in spinner mode; none otherwise.
    std::shared_ptr<ActivityIndicator> activityIndicator() const;

    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;
    void didMoveToSuperview() override;

private:
    struct Layout {
        Rect bezel;
        Rect indicator;
        Rect label;
        Rect details;
    };
    Layout computeLayout() const;
    // The view in the indicator's place for the mode.
    std::shared_ptr<View> indicatorView() const;
    void updateIndicator();
    void done();

    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    std::string labelText_;
    std::string detailsText_;
    std::shared_ptr<View> customView_;
    Font labelFont_ = Font::boldSystem(16);
    Font detailsFont_ = Font::boldSystem(12);
    Color labelColor_ = Color::white();
    Color detailsColor_ = Color::white();
    Color color_ = Color::white(0, 0.8);
    double boxCornerRadius_ = 10;
    double margin_ = 20;
    double xOffset_ = 0;
    double yOffset_ = 0;
    Size minSize_;
    bool square_ = false;
    bool dimBackground_ = false;
    bool removeOnHide_ = false;
    bool showing_ = false;
    unsigned hideGeneration_ = 0;  // a later show() or hide() supersedes a pending fade-out
    std::function<void()> completion_;

    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<View> shownIndicator_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> detailsLabel_;
};

}  // namespace ui
