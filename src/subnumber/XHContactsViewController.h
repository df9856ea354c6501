#pragma once
// The sub-number mode's contacts tab: the user's sub-number contacts in name order, a
// search over the whole address book (hits that are sub-number contacts carry "小号"),
// "+" to create a contact that becomes a sub-number contact, and the phone-book button
// that opens every contact. Three faces, decided at every appearance from a fresh read
// of the stored list: empty (grey view and three hints), list, and search mode (the
// search bar under a red status strip in place of the navigation bar).
//
// A row tap pushes the contact's detail screen and then focuses the search bar; the
// detail screen's back button posts "resignKeyboard", so the next begin of editing
// resets the search instead of entering search mode.

#include "core/SXPersonInfoEntity.h"
#include "platform/ui/ContactEditor.h"
#include "subnumber/ChineseString.h"
#include "subnumber/XHContactSearchScreen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace kvn {

class XHContactsViewController : public XHContactSearchScreen, public ui::ContactEditorDelegate {
public:
    static constexpr const char* kClassName = "XHContactsViewController";
    static constexpr const char* kTitle = "小号联系人";
    static constexpr double kTabBarHeight = 49;

    static std::shared_ptr<XHContactsViewController> create();

    // --- state ---
    const PersonList& contactsFmdbArray() const { return contactsFmdbArray_; }
    const std::vector<ChineseString>& sortArray() const { return sortArray_; }
    bool viewDisappearFromAddPeople() const { return viewDisappearFromAddPeople_; }

    // --- views (none until made) ---
    const std::shared_ptr<ui::TableView>& contactTable() const { return contactTable_; }
    const std::shared_ptr<ui::View>& grayView() const { return grayView_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    // The editor "+" shows while it shows.
    std::shared_ptr<ui::ContactEditorViewController> contactEditor() const { return editor_.lock(); }

    // --- operations ---
    void setNavigationBar();
    void reCreateNavBarView();
    void createLeftBackBtn() override;
    void leftBBIItemClick();
    void showContactView();
    void AddPeople();
    void initListContacts();
    void initNullContactsView();
    void searchContact(const std::string& key) override;
    std::shared_ptr<SXPersonInfoEntity> getSXPersonInfoEntity(const ui::IndexPath& indexPath) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void rightBarButtonItemClick(ui::Button& sender) override;

    void customSearchBarCancelButtonClicked(XSWCustomSearchBar& bar) override;

    // The new-person editor (before system 9) and the new-contact editor (from 9) end here.
    void contactEditorDidComplete(ui::ContactEditorViewController& editor,
                                  const std::optional<device::AddressBookContact>& saved) override;

    // Table: one section.
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    std::shared_ptr<ui::TableView> listTable() const override { return contactTable_; }

private:
    void readContacts();
    void showList();
    void showEmpty();

    PersonList contactsFmdbArray_;
    std::vector<ChineseString> sortArray_;
    bool viewDisappearFromAddPeople_ = false;

    std::shared_ptr<ui::TableView> contactTable_;
    std::shared_ptr<ui::View> grayView_;
    std::shared_ptr<ui::Button> addButton_;
    std::weak_ptr<ui::ContactEditorViewController> editor_;
};

}  // namespace kvn
