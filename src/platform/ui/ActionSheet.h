#pragma once
// A choice of actions sliding up from the bottom: an optional grey title and
// the buttons in a white rounded group, the cancel button in a group of its
// own below, over a dimmed window. showInView puts it on top of the view's
// window (the view's root when it is in none) and keeps it alive until it is
// dismissed.
//
// Button indexes as on the phone: the destructive button (red) first, then the
// other buttons in order, the cancel button last. A tap on a button, or on the
// dimmed area when there is a cancel button (as cancel), tells the delegate
// clickedButtonAtIndex, then willDismiss and didDismiss. The buttons, the
// dismissal and the taps are ChoiceOverlay's.

#include "platform/ui/ChoiceOverlay.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void willDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void didDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
};

class ActionSheet : public ChoiceOverlay {
public:
    static std::shared_ptr<ActionSheet> create(const std::string& title,
                                               std::weak_ptr<ActionSheetDelegate> delegate = {},
                                               const std::optional<std::string>& cancelButtonTitle = std::nullopt,
                                               const std::optional<std::string>& destructiveButtonTitle = std::nullopt,
                                               const std::vector<std::string>& otherButtonTitles = {});
    ActionSheet() = default;

    static constexpr double kButtonHeight = 57;
    static constexpr double kMargin = 8;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }

    // -1 when there is none. firstOtherButtonIndex skips it as it skips cancel.
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index);

    void showInView(const std::shared_ptr<View>& view);
    // A finger tap on the dimmed area above the sheet.
    void simulateTapOutside();
    // The sheets on screen, in the order they were shown.
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    // Takes every sheet away without telling the delegates (between tests).
    static void removeAllVisibleSheets();

    // --- the parts, laid out by layoutSubviews ---
    // The group of the title and the buttons other than cancel.
    std::shared_ptr<View> group() const { return group_; }
    std::shared_ptr<View> cancelGroup() const { return cancelGroup_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;
    // A tap on the dimmed area (see above).
    void touchesEnded(const Touch& touch) override;

protected:
    void setup() override;
    void tellDelegate(DismissStep step, int buttonIndex) override;
    void placeButton(const std::shared_ptr<Button>& button, int index) override;
    bool isOtherButton(int index) const override;

private:
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    int destructiveIndex_ = -1;

    std::shared_ptr<View> group_;
    std::shared_ptr<View> cancelGroup_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace ui
