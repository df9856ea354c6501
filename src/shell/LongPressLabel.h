#pragma once
// A label whose text the user can copy: a long press turns it light grey and shows
// the edit menu with the copy item only; choosing it puts the text on the general
// pasteboard and clears the background again. Dismissing the menu otherwise leaves
// the grey background. Main thread only.

#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace ui {
class GestureRecognizer;
}

namespace kvn {

class LongPressLabel : public ui::Label {
public:
    // The one action the label's menu offers.
    static constexpr const char* kCopyAction = "copy:";

    static std::shared_ptr<LongPressLabel> create(ui::Rect frame = {});
    explicit LongPressLabel(ui::Rect frame = {}) : ui::Label(frame) {}

    bool canBecomeFirstResponder() const override { return true; }
    // True for kCopyAction only.
    bool canPerformAction(const std::string& action) const;
    // Puts the text on the general pasteboard, resigns first responder, clears the background.
    void copy();

protected:
    void setup() override;

private:
    void pressed(ui::GestureRecognizer& recognizer);
};

}  // namespace kvn
