#pragma once
// A tab bar button: a custom-type button that keeps its two pictures and never
// shows a pressed highlight.

#include <memory>

#include "platform/ui/Button.h"

namespace ui {
class Image;
}

namespace kvn {

class TabBarButton : public ui::Button {
public:
    static std::shared_ptr<TabBarButton> create(ui::Rect frame = {});
    explicit TabBarButton(ui::Rect frame = {}) : ui::Button(ui::ButtonType::Custom, frame) {}

    // The pictures of the normal and the selected state, as the bar set them.
    const std::shared_ptr<ui::Image>& btnImage() const { return btnImage_; }
    void setBtnImage(std::shared_ptr<ui::Image> image) { btnImage_ = std::move(image); }
    const std::shared_ptr<ui::Image>& btnSelectImage() const { return btnSelectImage_; }
    void setBtnSelectImage(std::shared_ptr<ui::Image> image) { btnSelectImage_ = std::move(image); }

    // A pressed tab shows no highlight.
    void setHighlighted(bool highlighted) override;

private:
    std::shared_ptr<ui::Image> btnImage_;
    std::shared_ptr<ui::Image> btnSelectImage_;
};

}  // namespace kvn
