#pragma once
// What an alert and an action sheet share: a dimmed overlay that fills the
// window it is shown on and takes every touch, a list of button titles of
// which one may be the cancel button, a system button per title, and the way
// a choice ends it. A tap on a button tells the delegate clickedButtonAtIndex,
// then willDismiss, then (once the overlay is off screen) didDismiss; a
// delegate that dismisses the overlay itself on the way stops the rest. From
// being shown until it is dismissed the overlay keeps itself alive in the list
// of visible overlays.
//
// The subclass speaks its own delegate protocol (tellDelegate), places and
// styles the buttons and lays out its parts.

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Button;

class ChoiceOverlay : public View {
public:
    // Appends a button; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    // The first button that is neither the cancel button nor otherwise marked; -1 when there is none.
    int firstOtherButtonIndex() const;
    std::shared_ptr<Button> buttonAtIndex(int index) const;

    bool isVisible() const { return visible_; }
    // Takes the overlay away as if the button were chosen, without
    // clickedButtonAtIndex: the delegate hears willDismiss and didDismiss.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A finger tap on the button, through the view tree. False when the index is
    // not a button or the overlay is not showing, or something covers the button.
    bool simulateTapButton(int index);

    // Fills the superview; the subclass lays out its parts after this.
    void layoutSubviews() override;
    // Nothing under the overlay hears a touch.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}

protected:
    ChoiceOverlay() = default;
    // The dimmed background, sized with its host.
    void setup() override;

    enum class DismissStep { Clicked, WillDismiss, DidDismiss };
    // One step of a dismissal, for the subclass's delegate.
    virtual void tellDelegate(DismissStep step, int buttonIndex) = 0;
    // The step told to a delegate of the alert's and the sheet's protocol.
    template <class Delegate, class Overlay>
    static void notify(const std::shared_ptr<Delegate>& delegate, Overlay& overlay, DismissStep step, int buttonIndex) {
        if (!delegate) return;
        switch (step) {
            case DismissStep::Clicked: delegate->clickedButtonAtIndex(overlay, buttonIndex); break;
            case DismissStep::WillDismiss: delegate->willDismissWithButtonIndex(overlay, buttonIndex); break;
            case DismissStep::DidDismiss: delegate->didDismissWithButtonIndex(overlay, buttonIndex); break;
        }
    }
    // Puts the new button of `index` (titled, its tap wired) in its place and styles it.
    virtual void placeButton(const std::shared_ptr<Button>& button, int index) = 0;
    // After every button is placed.
    virtual void didPlaceButtons() {}
    // Whether firstOtherButtonIndex may answer `index`.
    virtual bool isOtherButton(int index) const { return index != cancelIndex_; }

    // Makes the buttons (and their separators) again from the titles.
    void rebuildButtons();
    // A hairline separator in `parent`, taken away with the buttons on the next rebuild.
    std::shared_ptr<View> addSeparator(View& parent);
    const std::vector<std::shared_ptr<View>>& separators() const { return separators_; }

    // Shows the overlay over `host`, or only sizes it to the main screen when
    // there is no host. Does nothing while it is visible.
    void present(const std::shared_ptr<View>& host);
    // The overlay leaves at once; the animated flag only changes the look on the phone.
    void dismiss(int index, bool clicked);

    // The visible overlays of kind T, in the order they were shown.
    template <class T>
    static std::vector<std::shared_ptr<T>> visibleOfKind() {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& overlay : shown())
            if (auto match = std::dynamic_pointer_cast<T>(overlay)) out.push_back(std::move(match));
        return out;
    }
    // Takes every visible overlay of kind T away without telling the delegates.
    template <class T>
    static void removeAllVisibleOfKind() {
        removeVisibleIf([](const ChoiceOverlay& overlay) { return dynamic_cast<const T*>(&overlay) != nullptr; });
    }

private:
    static std::vector<std::shared_ptr<ChoiceOverlay>>& shown();
    static void removeVisibleIf(bool (*matches)(const ChoiceOverlay&));

    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

}  // namespace ui
