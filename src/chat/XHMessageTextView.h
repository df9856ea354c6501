#pragma once
// The chat's text input: a text view in the system font of 16 points with an
// optional placeholder drawn at (10, 7) while the text is empty.

#include "platform/ui/TextView.h"

namespace kvn {

class XHMessageTextView : public ui::TextView {
public:
    static std::shared_ptr<XHMessageTextView> create(ui::Rect frame = {});
    explicit XHMessageTextView(ui::Rect frame = {}) : ui::TextView(frame) {}

    void draw(ui::Painter& painter, const ui::Rect& bounds) const override;

protected:
    void setup() override;
};

}  // namespace kvn
