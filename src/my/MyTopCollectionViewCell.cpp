/*
 * Builds the member header's subviews once in setup and switches between its two states.
 * showLoginBtn hides either the login button or every member view. layOutMemberLine places the
 * level mark and the VIP badge after a name of a given width. A touch on the login button goes
 * through doLogin to the delegate, which the cell holds only weakly.
 */
#include "my/MyTopCollectionViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace kvn {

void MyTopCollectionViewCell::setup() {
    ui::CollectionViewCell::setup();
    // Full screen width: the background spans it, and the arrow and the login button are placed
    // from it.
    const double width = ui::Screen::main().bounds().width();
    const auto& content = contentView();

    imgBg_ = ui::ImageView::create(ui::Rect::make(0, 0, width, kHeight));
    imgBg_->setImage(ui::Image::named("my-头背景.png"));
    content->addSubview(imgBg_);

    imgFace_ = ui::ImageView::create(ui::Rect::make(16, 72, 72, 72));
    imgFace_->setImage(ui::Image::named("my-默认头像.png"));
    content->addSubview(imgFace_);

    // Makes a clear-backed white label in the given frame and font and adds it to the content
    // view; the captured content reference is only used while setup runs.
    const auto label = [&](ui::Rect frame, const ui::Font& font) {
        auto made = ui::Label::create(frame);
        made->setBackgroundColor(ui::Color::clear());
        made->setTextColor(ui::Color::hex(0xFFFFFF));
        made->setFont(font);
        content->addSubview(made);
        return made;
    };
    lblName_ = label(ui::Rect::make(104, 88, 160, 16), ui::Font::boldSystem(16));
    lblPhone_ = label(ui::Rect::make(104, 112, 160, 16), ui::Font::system(16));

    // The level mark and the VIP badge start with empty frames; layOutMemberLine gives them their
    // places once the name width is known.
    vipmemberLevelImg_ = ui::ImageView::create(ui::Rect{});
    content->addSubview(vipmemberLevelImg_);
    vipmemberTypeBgImg_ = ui::ImageView::create(ui::Rect{});
    content->addSubview(vipmemberTypeBgImg_);
    vipmemberTypeLbl_ = label(ui::Rect{}, ui::Font::system(12));
    vipmemberTypeLbl_->setTextAlignment(ui::TextAlignment::Center);

    imgJT_ = ui::ImageView::create(ui::Rect::make(width - 40, 96, 24, 24));
    imgJT_->setImage(ui::Image::named("my-右箭头-白.png"));
    content->addSubview(imgJT_);

    btnLogin_ = ui::Button::create(ui::ButtonType::System, ui::Rect::make((width - 136) / 2, 88, 136, 44));
    btnLogin_->setBorderWidth(1);
    btnLogin_->setCornerRadius(4);
    btnLogin_->setBorderColor(ui::Color::rgba(1, 1, 1, 1));
    btnLogin_->setTitle(std::string("注册/登录"));
    btnLogin_->setFont(ui::Font::system(24));
    btnLogin_->setTitleColor(ui::Color::white());
    // Captured weakly so the button's action does not keep the cell alive; shared_from_this
    // requires the cell to be owned by a shared_ptr already when setup runs.
    std::weak_ptr<MyTopCollectionViewCell> weak = std::static_pointer_cast<MyTopCollectionViewCell>(shared_from_this());
    btnLogin_->addTarget(
        [weak](ui::Control& sender) {
            if (auto cell = weak.lock()) cell->doLogin(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    // Hidden until showLoginBtn(true); a freshly set-up cell shows the member views.
    btnLogin_->setHidden(true);
    content->addSubview(btnLogin_);
}

void MyTopCollectionViewCell::showLoginBtn(bool show) {
    btnLogin_->setHidden(!show);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             imgFace_, lblName_, lblPhone_, imgJT_, vipmemberTypeBgImg_, vipmemberTypeLbl_, vipmemberLevelImg_})
        view->setHidden(show);
}

void MyTopCollectionViewCell::layOutMemberLine(double nameWidth) {
    lblName_->setFrame(ui::Rect::make(104, 88, nameWidth, 16));
    const ui::Rect name = lblName_->frame();
    // For a 60-wide name: the mark at x 104 + 60 + 18 = 182, the badge at 182 + 16 + 18 = 216 and
    // 40 wide. The badge label shares the background's frame, so its centred text sits on it.
    vipmemberLevelImg_->setFrame(ui::Rect::make(name.x() + nameWidth + 18, name.y(), 16, 16));
    const ui::Rect badge = ui::Rect::make(name.x() + nameWidth + 18 + 16 + 18, name.y(), 40, 16);
    vipmemberTypeBgImg_->setFrame(badge);
    vipmemberTypeLbl_->setFrame(badge);
}

void MyTopCollectionViewCell::doLogin(ui::Button& sender) {
    // Does nothing once the delegate is gone.
    if (auto delegate = delegate_.lock()) delegate->myTopCollectionViewCellDoLogin(sender);
}

}  // namespace kvn
