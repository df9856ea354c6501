/*
 * Implements the shared overlay machinery, in which the button titles are the source of truth.
 * Every change rebuilds the buttons through the subclass's placeButton, and each button is wired
 * to dismiss with its own index. present records the overlay in a process-wide list that holds a
 * strong reference until dismiss or removeVisibleIf takes it out. dismiss walks the delegate steps
 * in order and rechecks visibility after each one, because a delegate may dismiss the overlay
 * itself.
 */
#include "platform/ui/ChoiceOverlay.h"

#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {

const Color kDimColor = Color::white(0, 0.4);
const Color kSeparatorColor = Color::hex(0xDBDBDF);

}  // namespace

std::vector<std::shared_ptr<ChoiceOverlay>>& ChoiceOverlay::shown() {
    // A function-local static, so it exists on first use; its shared pointers are what keep a
    // shown overlay alive.
    static std::vector<std::shared_ptr<ChoiceOverlay>> overlays;
    return overlays;
}

void ChoiceOverlay::setup() {
    View::setup();
    setBackgroundColor(kDimColor);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

// --- buttons ---

int ChoiceOverlay::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    // Every addition rebuilds all buttons, so Button pointers taken earlier from buttonAtIndex are
    // no longer the overlay's buttons.
    rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> ChoiceOverlay::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void ChoiceOverlay::setCancelButtonIndex(int index) {
    // An index outside the buttons clears the cancel button to -1; the rebuild lets placeButton
    // see the new choice.
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

int ChoiceOverlay::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (isOtherButton(i)) return i;
    return -1;
}

std::shared_ptr<Button> ChoiceOverlay::buttonAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void ChoiceOverlay::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    for (auto& s : separators_) s->removeFromSuperview();
    buttons_.clear();
    separators_.clear();
    // The tap closure holds only a weak reference, so a button's target does not keep its overlay
    // alive; i is copied per button.
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(buttonTitles_[static_cast<std::size_t>(i)]);
        button->addTarget(
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<ChoiceOverlay>(weak.lock())) self->dismiss(i, true);
            },
            ControlEventTouchUpInside);
        buttons_.push_back(button);
        placeButton(button, i);
    }
    didPlaceButtons();
    setNeedsLayout();
}

std::shared_ptr<View> ChoiceOverlay::addSeparator(View& parent) {
    auto line = View::create();
    line->setBackgroundColor(kSeparatorColor);
    line->setUserInteractionEnabled(false);
    parent.addSubview(line);
    separators_.push_back(line);
    return line;
}

void ChoiceOverlay::layoutSubviews() {
    if (auto parent = superview()) {
        const Rect host = parent->bounds();
        // The frame is set only when it differs from the host's bounds, so an unchanged host
        // causes no frame change.
        if (frame() != host) setFrame(host);
    }
}

// --- showing and dismissing ---

void ChoiceOverlay::present(const std::shared_ptr<View>& host) {
    // A second present while shown neither duplicates the list entry nor re-adds the view.
    if (visible_) return;
    auto self = std::static_pointer_cast<ChoiceOverlay>(shared_from_this());
    visible_ = true;
    shown().push_back(self);
    if (host) {
        setFrame(host->bounds());
        host->addSubview(self);
    } else {
        // Without a host the overlay is only sized and listed, not added to any view.
        setFrame(Screen::main().bounds());
    }
    setNeedsLayout();
}

void ChoiceOverlay::dismissWithClickedButtonIndex(int index, bool) { dismiss(index, false); }

void ChoiceOverlay::dismiss(int index, bool clicked) {
    if (!visible_) return;
    // This strong reference lasts to the end, because erasing the list entry and removing the view
    // may drop the other owners before DidDismiss is sent.
    auto self = std::static_pointer_cast<ChoiceOverlay>(shared_from_this());
    if (clicked) tellDelegate(DismissStep::Clicked, index);
    if (!visible_) return;  // the delegate dismissed it already
    tellDelegate(DismissStep::WillDismiss, index);
    if (!visible_) return;
    visible_ = false;
    auto& overlays = shown();
    // Erase-remove drops this overlay's entry from the visible list.
    overlays.erase(std::remove(overlays.begin(), overlays.end(), self), overlays.end());
    removeFromSuperview();
    tellDelegate(DismissStep::DidDismiss, index);
}

bool ChoiceOverlay::simulateTapButton(int index) {
    auto button = buttonAtIndex(index);
    if (!button || !visible_) return false;
    auto self = shared_from_this();
    // Layout is brought up to date first, so the tap is tested against current frames.
    rootView()->layoutIfNeeded();
    button->simulateTap();
    // True only when the tap ended in a dismissal; a covered button, or a delegate that keeps the
    // overlay shown, gives false.
    return !visible_;
}

void ChoiceOverlay::removeVisibleIf(bool (*matches)(const ChoiceOverlay&)) {
    // Matches are moved out first and taken down afterwards, so removeFromSuperview never runs
    // while the list is being edited, and leaving keeps each overlay alive until the loop ends. No
    // delegate is told.
    std::vector<std::shared_ptr<ChoiceOverlay>> leaving;
    auto& overlays = shown();
    for (auto it = overlays.begin(); it != overlays.end();) {
        if (matches(**it)) {
            leaving.push_back(std::move(*it));
            it = overlays.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& overlay : leaving) {
        overlay->visible_ = false;
        overlay->removeFromSuperview();
    }
}

}  // namespace ui
