#pragma once
// The sub-number dial pad: twelve keys under a number row with the typed number, an
// add-contact button and a delete button. It keeps the typed number, shows it
// shortened when long, and tells its host of every key, deletion and add tap.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
class TextField;
}  // namespace ui

namespace kvn {

class XSPCallKeyboardView;

// Every operation is optional: the pad calls one only when the host says it
// implements it (implements… answers true).
class XSPCallKeyboardDelegate {
public:
    virtual ~XSPCallKeyboardDelegate() = default;
    virtual bool implementsDidClickNumber() const { return false; }
    virtual void didClickNumber(XSPCallKeyboardView&, const std::string& /*key*/) {}
    virtual bool implementsDidClickDeleteButton() const { return false; }
    virtual void didClickDeleteButton(XSPCallKeyboardView&, ui::Button&) {}
    virtual bool implementsDidClickAddButton() const { return false; }
    virtual void didClickAddButton(XSPCallKeyboardView&, ui::Button&) {}
};

class XSPCallKeyboardView : public ui::View {
public:
    static constexpr double kRowHeight = 65;
    static constexpr int kZeroTag = 200;
    static constexpr int kStarTag = 210;
    static constexpr int kHashTag = 211;

    static std::shared_ptr<XSPCallKeyboardView> create(ui::Rect frame);

    std::shared_ptr<XSPCallKeyboardDelegate> keyboardDelegate() const { return keyboardDelegate_.lock(); }
    void setKeyboardDelegate(std::weak_ptr<XSPCallKeyboardDelegate> delegate) { keyboardDelegate_ = std::move(delegate); }

    // The typed number; none before the first key and after a clear.
    const std::optional<std::string>& inputNumberString() const { return inputNumberString_; }
    // The number the host searches and dials: the typed number, "" when none.
    std::string number() const { return inputNumberString_.value_or(""); }

    const std::shared_ptr<ui::Label>& numberDisplayLabel() const { return numberDisplayLabel_; }
    const std::shared_ptr<ui::TextField>& numberDisplayText() const { return numberDisplayText_; }
    const std::shared_ptr<ui::View>& opView() const { return opView_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
    // The twelve keys in pad order (1 2 3 / 4 5 6 / 7 8 9 / * 0 #).
    const std::vector<std::shared_ptr<ui::Button>>& keys() const { return keys_; }

    // The display form of a typed number on this screen: itself up to L UTF-16 units
    // (11 on screens up to 320 points wide, else 13), else "..." and its last L units.
    static std::string displayForm(const std::string& number);

    void numberButtonClick(ui::Button& key);
    void zeroButtonLongPressAction(ui::GestureState state);
    void deleteButtonClick();
    void deleteButtonLongPress(ui::GestureState state);
    void addButtonClick();
    // Runs on "clearInputNumber": the typed number becomes none; the display stays.
    void clearInputNumber();

    // A 1x1 picture filled with the colour.
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color);

    explicit XSPCallKeyboardView(ui::Rect frame);

private:
    void build();
    void typeKey(const std::string& key);
    void showDisplay(const std::string& text);

    std::weak_ptr<XSPCallKeyboardDelegate> keyboardDelegate_;
    std::optional<std::string> inputNumberString_;
    std::optional<std::string> currentText_;
    std::shared_ptr<ui::Label> numberDisplayLabel_;
    std::shared_ptr<ui::TextField> numberDisplayText_;
    std::shared_ptr<ui::View> opView_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::vector<std::shared_ptr<ui::Button>> keys_;
    fnd::ObserverToken clearObserver_;
};

}  // namespace kvn
