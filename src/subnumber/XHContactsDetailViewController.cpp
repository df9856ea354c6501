/*
 * Shows one contact, either a copied system contact (type 0) or a bare number (type 1). Only the
 * factories set contactType_ and the contact or number, and they must run before viewDidLoad
 * because buildHead reads both. The red head shows the picture and the name. For type 0 it also
 * shows a mark button that toggles the contact's sub-number status through XHContactManager. The
 * table lists the numbers with call buttons. Type 1 adds a second section whose two rows start
 * XHContactSaveFlow for a new or an existing contact. The back button posts "resignKeyboard"
 * before popping.
 */
#include "subnumber/XHContactsDetailViewController.h"

#include "core/NSLocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/LongPressLabel.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactSaveFlow.h"

#include <algorithm>
#include <cmath>

namespace kvn {

namespace {

// Reuse identifiers, one for each row layout, so a dequeued cell always has the right kind.
constexpr const char* kContactCell = "ID";
constexpr const char* kNumberCell = "Cell";
constexpr const char* kCreateCell = "CreateCell";
constexpr const char* kMarked = "小号标志";
constexpr const char* kUnmarked = "小号标志-灰";
constexpr const char* kCallImage = "通话";
constexpr const char* kHeadImage = "联系人-大";
constexpr double kNumberX = 15, kNumberWidth = 130, kNumberHeight = 20;
constexpr double kCallSize = 60;
constexpr ui::Size kMarkHudMinSize{200, 20};
// Section 1 texts of a bare-number screen: row 0 creates a contact, row 1 adds to an existing one.
const char* const kCreateRows[] = {"新建联系人", "添加到现有联系人"};

// A missing image (null) falls back to the given size when laying out the frame.
ui::Size imageSize(const std::shared_ptr<ui::Image>& image, ui::Size fallback) {
    return image ? image->size() : fallback;
}

}  // namespace

// Only the record id, the three names and the phone number are copied; every other field keeps its
// default.
std::shared_ptr<XHContactsDetailViewController> XHContactsDetailViewController::createSystemContactsDetailViewController(
    const SXPersonInfoEntity& entity) {
    auto vc = ViewController::make<XHContactsDetailViewController>();
    vc->contactType_ = 0;
    auto copy = std::make_shared<SXPersonInfoEntity>();
    copy->recordID = entity.recordID;
    copy->firstname = entity.firstname;
    copy->lastname = entity.lastname;
    copy->fullname = entity.fullname;
    copy->phoneNumber = entity.phoneNumber;
    vc->personInfoEntity_ = std::move(copy);
    return vc;
}

std::shared_ptr<XHContactsDetailViewController> XHContactsDetailViewController::createUnknowContactsDetailViewController(
    const std::string& number) {
    // personInfoEntity_ stays empty here; every type-1 path shown reads teleNum_ instead.
    auto vc = ViewController::make<XHContactsDetailViewController>();
    vc->contactType_ = 1;
    vc->teleNum_ = number;
    return vc;
}

void XHContactsDetailViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(0xECECEC));
    createNavigationBarWithTitle("");
    createLeftBackBtn();
    // Built before the table because the table takes xhHeadView_ as its header.
    buildHead();

    const auto bounds = view()->bounds();
    contactsDetailTable_ = ui::TableView::create(
        ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight), ui::TableViewStyle::Grouped);
    // Registered as weak data source and delegate, so the table does not keep the screen alive.
    auto self = std::static_pointer_cast<XHContactsDetailViewController>(shared_from_this());
    contactsDetailTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    contactsDetailTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    contactsDetailTable_->setRowHeight(kRowHeight);
    contactsDetailTable_->setTableHeaderView(xhHeadView_);
    view()->addSubview(contactsDetailTable_);
}

void XHContactsDetailViewController::buildHead() {
    const double width = view()->bounds().width();
    xhHeadView_ = ui::View::create(ui::Rect::make(0, 0, width, kHeadHeight));
    xhHeadView_->setBackgroundColor(ui::Color::hex(0xF64141));

    auto picture = ui::Image::named(kHeadImage);
    const ui::Size size = imageSize(picture, {100, 100});
    // Centred at the top of the head: with width 375 and the 100×100 fallback, x = 137.5 and y =
    // 2.5.
    auto head = ui::ImageView::create(ui::Rect::make((width - size.width) / 2, 2.5, size.width, size.height));
    head->setImage(picture);
    xhHeadView_->addSubview(head);

    const ui::Font font = ui::Font::system(ui::Screen::main().size().width > 320 ? 22 : 20);
    nameLabel_ = ui::Label::create();
    nameLabel_->setFont(font);
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setText(contactType_ == 0 ? personInfoEntity_->displayName() : teleNum_.value_or(""));
    // The measured height is used, but never less than the font size; with a 100-point picture the
    // name starts at y = 115.5.
    const double nameHeight = std::ceil(nameLabel_->sizeThatFits({width, 0}).height);
    nameLabel_->setFrame(ui::Rect::make(0, 2.5 + size.height + 13, width, std::max(nameHeight, font.size)));
    xhHeadView_->addSubview(nameLabel_);

    // A bare-number screen has no mark button, so markButton_ stays null there and setMarkImage
    // must not run for it.
    if (contactType_ != 0) return;
    // The sub-number state is read once here; later changes come only from xhbzBtnClick.
    isAddXH_ = XHContactManager::shareInstance().isXHContact(personInfoEntity_->recordID);
    markButton_ = ui::Button::create();
    setMarkImage(isAddXH_);
    // Both states use the marked image's size (fallback 46×20), placed 15 points from the right
    // and 8 from the foot. With width 375 that gives x = 314 and y = kHeadHeight − 28.
    const ui::Size mark = imageSize(ui::Image::named(kMarked), {46, 20});
    markButton_->setFrame(ui::Rect::make(width - 15 - mark.width, kHeadHeight - 8 - mark.height, mark.width, mark.height));
    std::weak_ptr<XHContactsDetailViewController> weak =
        std::static_pointer_cast<XHContactsDetailViewController>(shared_from_this());
    markButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->xhbzBtnClick();
        },
        ui::ControlEventTouchUpInside);
    xhHeadView_->addSubview(markButton_);
}

void XHContactsDetailViewController::setMarkImage(bool marked) {
    // Dereferences markButton_, so only a type-0 screen may call it.
    markImageName_ = marked ? kMarked : kUnmarked;
    markButton_->setImage(ui::Image::named(markImageName_));
}

void XHContactsDetailViewController::leftBarButtonItemClick(ui::Button&) { leftBBIClick(); }

void XHContactsDetailViewController::leftBBIClick() {
    // Keeps the screen alive while it pops itself. The object is the same text because the search
    // screen's observer ignores any other object. Without a navigation controller only the post
    // happens.
    auto keep = shared_from_this();
    fnd::NotificationCenter::defaultCenter().post(kResignKeyboard, std::string(kResignKeyboard));
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void XHContactsDetailViewController::dialBtnClick(ui::Button& sender) {
    // A bare number is dialled directly; the button's tag plays no part.
    if (contactType_ == 1) {
        ComponentCall::sharedComponent().startCall(teleNum_);
        return;
    }
    const auto phones = personInfoEntity_->phones();
    // The tag encodes the phone's index. A tag outside the current phones dials nothing, for
    // example after the phones changed since the cell was built.
    const long index = static_cast<long>(sender.tag()) - kCallTagBase;
    if (index < 0 || index >= static_cast<long>(phones.size())) return;
    ComponentCall::sharedComponent().startCall(phones[static_cast<std::size_t>(index)]);
    // Each call from a system contact also registers it as a sub-number contact. isAddXH_ and the
    // mark image are not updated here.
    XHContactManager::shareInstance().addXHContact(personInfoEntity_->recordID);
}

void XHContactsDetailViewController::xhbzBtnClick() {
    if (contactType_ != 0) return;
    // Any earlier message is removed without animation before the new one appears.
    if (hud_) hud_->hide(false);
    hud_ = ui::ProgressHUD::showHUDAddedTo(view(), true);
    hud_->setMode(ui::ProgressHUDMode::Text);
    hud_->setMinSize(kMarkHudMinSize);
    hud_->setRemoveFromSuperViewOnHide(true);
    std::string text;
    auto& manager = XHContactManager::shareInstance();
    // The state and the image change only when the manager reports success; a failure shows its
    // text and leaves the mark as it was.
    if (isAddXH_) {
        if (manager.deleteXHContact(personInfoEntity_->recordID)) {
            setMarkImage(false);
            isAddXH_ = false;
            text = "已从小号联系人删除";
        } else {
            text = "删除小号联系人失败";
        }
    } else if (manager.addXHContact(personInfoEntity_->recordID)) {
        setMarkImage(true);
        isAddXH_ = true;
        text = "已加为小号联系人";
    } else {
        text = "添加小号联系人失败";
    }
    hud_->setLabelText(NSLocalizedString(text));
    // The animated hide removes the HUD from the view after kMarkHudSeconds.
    hud_->hide(true, kMarkHudSeconds);
}

std::shared_ptr<XHContactSaveFlow> XHContactsDetailViewController::makeSaveFlow() {
    std::weak_ptr<XHContactsDetailViewController> weak =
        std::static_pointer_cast<XHContactsDetailViewController>(shared_from_this());
    // Each call replaces saveFlow_, and holding it keeps the flow's weak delegate links working.
    // The callback captures the screen weakly to avoid a cycle with the flow. It registers the
    // identifier even if the screen is gone, and reloads only if the screen is still alive.
    saveFlow_ = XHContactSaveFlow::create(weak, [weak](const std::string& identifier) {
        XHContactManager::shareInstance().addXHContact(identifier);
        if (auto self = weak.lock())
            if (self->contactsDetailTable_) self->contactsDetailTable_->reloadData();
    });
    return saveFlow_;
}

void XHContactsDetailViewController::addNewPersonWithText(const std::string& number) {
    makeSaveFlow()->addNewPersonWithText(number);
}

void XHContactsDetailViewController::saveExistContact(const std::string& number) {
    makeSaveFlow()->saveExistContact(number);
}

// ---- table ----

int XHContactsDetailViewController::numberOfSectionsInTableView(ui::TableView&) { return contactType_ == 0 ? 1 : 2; }

// Type 0 has one row for each phone. Type 1 has one number row in section 0 and two save rows in
// section 1.
int XHContactsDetailViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (contactType_ == 0) return static_cast<int>(personInfoEntity_->phones().size());
    return section == 0 ? 1 : 2;
}

double XHContactsDetailViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> XHContactsDetailViewController::numberCell(ui::TableView& tableView,
                                                                             const char* identifier,
                                                                             const std::string& number, int tag) {
    // Reused cells keep old views, so every subview is removed before the label and the button are
    // added again. The removal loops over a copy because each removal changes the live list.
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setLayoutMargins({});
    cell->setSeparatorInset({});
    auto content = cell->contentView();
    for (const auto& old : std::vector<std::shared_ptr<ui::View>>(content->subviews())) old->removeFromSuperview();

    const double width = tableView.bounds().width();
    auto label = LongPressLabel::create(
        ui::Rect::make(kNumberX, (kRowHeight - kNumberHeight) / 2, kNumberWidth, kNumberHeight));
    label->setText(number);
    content->addSubview(label);

    auto call = ui::Button::create(ui::ButtonType::Custom,
                                   ui::Rect::make(width - kCallSize, (kRowHeight - kCallSize) / 2, kCallSize, kCallSize));
    call->setImage(ui::Image::named(kCallImage));
    call->setTag(tag);
    std::weak_ptr<XHContactsDetailViewController> weak =
        std::static_pointer_cast<XHContactsDetailViewController>(shared_from_this());
    call->addTarget(
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) self->dialBtnClick(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    content->addSubview(call);
    return cell;
}

std::shared_ptr<ui::TableViewCell> XHContactsDetailViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                        const ui::IndexPath& indexPath) {
    if (contactType_ == 0) {
        const auto phones = personInfoEntity_->phones();
        const auto row = static_cast<std::size_t>(indexPath.row);
        // A row past the phones shows an empty number. The tag is the base plus the row, which
        // dialBtnClick turns back into the index.
        return numberCell(tableView, kContactCell, row < phones.size() ? phones[row] : std::string(),
                          kCallTagBase + indexPath.row);
    }
    // The tag is only the base here, since a bare-number dial ignores it.
    if (indexPath.section == 0) return numberCell(tableView, kNumberCell, teleNum_.value_or(""), kCallTagBase);
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCreateCell);
    if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kCreateCell);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setLayoutMargins({});
    cell->setSeparatorInset({});
    // Any row other than 0 gets the second text.
    cell->textLabel()->setText(kCreateRows[indexPath.row == 0 ? 0 : 1]);
    return cell;
}

void XHContactsDetailViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Only a bare number's save rows react: row 0 opens the new-contact editor, any other row the
    // picker.
    if (contactType_ != 1 || indexPath.section != 1) return;
    if (indexPath.row == 0)
        addNewPersonWithText(teleNum_.value_or(""));
    else
        saveExistContact(teleNum_.value_or(""));
}

}  // namespace kvn
