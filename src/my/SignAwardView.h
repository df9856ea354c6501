#pragma once
// The rewards overlay of the sign-in screen: the carrier's rewards page in a
// framed picture over a dimmed screen, with a close button below. Made once per
// screen and kept; every creatView loads the page anew. The dimmed area closes
// it like the button.

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace kvn {

class IndexViewController;

class SignAwardView : public ui::View {
public:
    using CloseBlock = std::function<void(ui::View* sender)>;

    static std::shared_ptr<SignAwardView> initWithFrame(ui::Rect frame);
    explicit SignAwardView(ui::Rect frame) : ui::View(frame) {}

    // Builds the overlay on first use, loads a fresh rewards page and shows it.
    void creatView();
    void closeBtnCliked(ui::View* sender);

    void setSignAwardViewCloseBlock(CloseBlock block) { closeBlock_ = std::move(block); }
    const std::shared_ptr<ui::ImageView>& backgroundImgV() const { return backgroundImgV_; }
    const std::shared_ptr<IndexViewController>& indexVC() const { return indexVC_; }
    const std::shared_ptr<ui::View>& dimView() const { return dimView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> dimView_;
    std::shared_ptr<ui::ImageView> backgroundImgV_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<IndexViewController> indexVC_;
    CloseBlock closeBlock_;
};

}  // namespace kvn
