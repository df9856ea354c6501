#pragma once
// A modal alert: a white rounded box with a title, a message and a row (two
// buttons) or a column (one, three or more) of buttons, over a dimmed
// window. show() puts it on top of the key window (over the main screen's
// bounds when there is none) and keeps it alive until a button dismisses it.
//
// Button indexes: the cancel button, when given at creation, is 0 and the
// other buttons follow in order; addButtonWithTitle appends. A tap on a button
// tells the delegate clickedButtonAtIndex, then willDismiss and didDismiss.
// The buttons, the dismissal and the taps are ChoiceOverlay's.
//
// The box never grows past the screen: the title and message take the room the
// buttons leave (20 points kept free above and below the box) and end with "…"
// when they need more. A screen shows at most a few thousand characters of an
// alert, so no more than kMaxShownCharacters of each text is ever laid out: a
// message of a megabyte costs what a screenful costs.

#include "platform/ui/ChoiceOverlay.h"
#include "platform/ui/Color.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void willDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void didDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
};

class AlertView : public ChoiceOverlay {
public:
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate = {},
                                             const std::optional<std::string>& cancelButtonTitle = std::nullopt,
                                             const std::vector<std::string>& otherButtonTitles = {});
    AlertView() = default;

    static constexpr double kBoxWidth = 270;
    static constexpr double kButtonHeight = 44;
    static constexpr double kScreenMargin = 20;
    // More than any phone screen can show of a text in the box.
    static constexpr std::size_t kMaxShownCharacters = 4096;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The title colour of one button (an action's own colour); the system's otherwise.
    void setButtonTitleColor(int index, const Color& color);
    std::optional<Color> buttonTitleColor(int index) const;

    // Puts the alert on top of the key window. Showing a visible alert does nothing.
    void show();
    // The alerts on screen, in the order they were shown.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // Takes every alert away without telling the delegates (between tests).
    static void removeAllVisibleAlerts();

    // --- the parts, laid out by layoutSubviews ---
    std::shared_ptr<View> box() const { return box_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> messageLabel() const { return messageLabel_; }

    void layoutSubviews() override;

protected:
    void setup() override;
    void tellDelegate(DismissStep step, int buttonIndex) override;
    void placeButton(const std::shared_ptr<Button>& button, int index) override;
    void didPlaceButtons() override;

private:
    // The buttons in the order they are laid out (left to right, top to bottom).
    std::vector<int> displayOrder() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::map<int, Color> buttonTitleColors_;

    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
};

}  // namespace ui
