/*
 * Declares the panel view and its delegate interface. All three delegate callbacks have empty
 * default bodies, so an implementer overrides only those it needs. The buttons are exposed
 * read-only and exist only after setup; before that the getters return empty pointers.
 */
#pragma once
// The more panel below the chat input bar: take a photo, pick a photo, canned questions.

#include "platform/ui/View.h"

#include <memory>

namespace ui {
class Button;
class Label;
}

namespace kvn {

class DXChatBarMoreView;

class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView&) {}
    virtual void moreViewPhotoAction(DXChatBarMoreView&) {}
    virtual void moreViewLanguageAction(DXChatBarMoreView&) {}
};

class DXChatBarMoreView : public ui::View {
public:
    static constexpr double kHeight = 259;
    static constexpr double kButtonSize = 67.5;

    // The type is ignored.
    static std::shared_ptr<DXChatBarMoreView> initWithFrame(ui::Rect frame, int type = 0);
    explicit DXChatBarMoreView(ui::Rect frame = {}) : ui::View(frame) {}

    // Weak, so the panel does not keep its delegate alive; once the delegate is gone, taps reach
    // nobody.
    std::weak_ptr<DXChatBarMoreViewDelegate> delegate;
    const std::shared_ptr<ui::Button>& takePicButton() const { return takePicButton_; }
    const std::shared_ptr<ui::Button>& photoButton() const { return photoButton_; }
    const std::shared_ptr<ui::Button>& languageButton() const { return languageButton_; }

protected:
    void setup() override;

private:
    void setupSubviewsForType();

    std::shared_ptr<ui::Button> takePicButton_, photoButton_, languageButton_;
};

}  // namespace kvn
