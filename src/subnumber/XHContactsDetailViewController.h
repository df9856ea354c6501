#pragma once
// One person of the sub-number mode: an address-book contact (its numbers, each with
// a call button, and the mark button that makes it a sub-number contact or not) or a
// bare number (its call button and the two ways to save it into the address book).
// Made by one of the two factories and pushed; the back button posts
// "resignKeyboard" before it pops, so the contact lists reset their search.

#include "core/SXPersonInfoEntity.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
class ProgressHUD;
}  // namespace ui

namespace kvn {

class XHContactSaveFlow;

class XHContactsDetailViewController : public MySuperViewController {
public:
    static constexpr const char* kResignKeyboard = "resignKeyboard";
    static constexpr int kCallTagBase = 1000;
    static constexpr double kHeadHeight = 175;
    static constexpr double kRowHeight = 60;
    static constexpr double kMarkHudSeconds = 1.0;

    // A screen of an address-book contact (its own copy of the contact's identifier,
    // names and phone text).
    static std::shared_ptr<XHContactsDetailViewController> createSystemContactsDetailViewController(
        const SXPersonInfoEntity& entity);
    // A screen of a number that is in no contact.
    static std::shared_ptr<XHContactsDetailViewController> createUnknowContactsDetailViewController(
        const std::string& number);

    // 0: an address-book contact; 1: a bare number.
    int contactType() const { return contactType_; }
    const std::shared_ptr<SXPersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
    const std::optional<std::string>& teleNum() const { return teleNum_; }
    bool isAddXH() const { return isAddXH_; }
    const std::shared_ptr<ui::View>& xhHeadView() const { return xhHeadView_; }
    const std::shared_ptr<ui::TableView>& contactsDetailTable() const { return contactsDetailTable_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    // The head's parts.
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Button>& markButton() const { return markButton_; }
    // The picture the mark button shows: "小号标志" or "小号标志-灰".
    const std::string& markImageName() const { return markImageName_; }
    // The save flow in progress (tests drive its editor and picker).
    const std::shared_ptr<XHContactSaveFlow>& saveFlow() const { return saveFlow_; }

    void leftBBIClick();
    void dialBtnClick(ui::Button& sender);
    void xhbzBtnClick();
    void addNewPersonWithText(const std::string& number);
    void saveExistContact(const std::string& number);

    void viewDidLoad() override;
    void leftBarButtonItemClick(ui::Button& sender) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void buildHead();
    void setMarkImage(bool marked);
    std::shared_ptr<ui::TableViewCell> numberCell(ui::TableView& tableView, const char* identifier,
                                                  const std::string& number, int tag);
    std::shared_ptr<XHContactSaveFlow> makeSaveFlow();

    int contactType_ = 0;
    std::shared_ptr<SXPersonInfoEntity> personInfoEntity_;
    std::optional<std::string> teleNum_;
    bool isAddXH_ = false;
    std::shared_ptr<ui::View> xhHeadView_;
    std::shared_ptr<ui::TableView> contactsDetailTable_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> markButton_;
    std::string markImageName_;
    std::shared_ptr<XHContactSaveFlow> saveFlow_;
};

}  // namespace kvn
