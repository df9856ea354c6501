#pragma once
// The upload success page ("上传成功"), shown once a portrait photo has been uploaded
// and its match rate reported: a picture and "确定", which returns one screen. Its bar
// has no back button.

#include "shell/MySuperViewController.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace kvn {

class JVRUploadSucessViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "JVRUploadSucessViewController";

    static std::shared_ptr<JVRUploadSucessViewController> create();

    void createUI();
    void sureBtnClick();

    const std::shared_ptr<ui::Button>& sureButton() const { return sureBtn_; }
    const std::shared_ptr<ui::ImageView>& picture() const { return picture_; }

    void viewDidLoad() override;

private:
    std::shared_ptr<ui::Button> sureBtn_;
    std::shared_ptr<ui::ImageView> picture_;
};

}  // namespace kvn
