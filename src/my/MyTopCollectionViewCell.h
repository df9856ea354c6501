#pragma once
// The My page's member header: background picture, avatar, name and number, the
// level mark and the VIP badge while logged in; only the "注册/登录" button while
// logged out. The page fills it each time the collection asks for it.

#include "platform/ui/CollectionViewCell.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class MyTopCollectionViewCell;

class MyTopCollectionViewCellDelegate {
public:
    virtual ~MyTopCollectionViewCellDelegate() = default;
    virtual void myTopCollectionViewCellDoLogin(ui::Button& /*sender*/) {}
};

class MyTopCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MyTopCollectionViewCell";
    static constexpr double kHeight = 160;

    explicit MyTopCollectionViewCell(ui::Rect frame = {}) : ui::CollectionViewCell(frame) {}

    // Not kept alive by the cell (the page owns the cell through its collection view).
    std::shared_ptr<MyTopCollectionViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MyTopCollectionViewCellDelegate> delegate) { delegate_ = std::move(delegate); }

    // YES: the login button alone; NO: the member views.
    void showLoginBtn(bool show);
    // The member line: the name `nameWidth` wide at (104, 88), the level mark 18 after
    // it and the VIP badge (background and label) 18 after the mark.
    void layOutMemberLine(double nameWidth);

    const std::shared_ptr<ui::ImageView>& imgBg() const { return imgBg_; }
    const std::shared_ptr<ui::ImageView>& imgFace() const { return imgFace_; }
    const std::shared_ptr<ui::Label>& lblName() const { return lblName_; }
    const std::shared_ptr<ui::Label>& lblPhone() const { return lblPhone_; }
    const std::shared_ptr<ui::ImageView>& imgJT() const { return imgJT_; }
    const std::shared_ptr<ui::Button>& btnLogin() const { return btnLogin_; }
    const std::shared_ptr<ui::ImageView>& vipmemberLevelImg() const { return vipmemberLevelImg_; }
    const std::shared_ptr<ui::Label>& vipmemberTypeLbl() const { return vipmemberTypeLbl_; }
    const std::shared_ptr<ui::ImageView>& vipmemberTypeBgImg() const { return vipmemberTypeBgImg_; }

protected:
    void setup() override;

private:
    void doLogin(ui::Button& sender);

    std::weak_ptr<MyTopCollectionViewCellDelegate> delegate_;
    std::shared_ptr<ui::ImageView> imgBg_, imgFace_, imgJT_, vipmemberLevelImg_, vipmemberTypeBgImg_;
    std::shared_ptr<ui::Label> lblName_, lblPhone_, vipmemberTypeLbl_;
    std::shared_ptr<ui::Button> btnLogin_;
};

}  // namespace kvn
