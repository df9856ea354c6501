#pragma once
// The phone's editor of a new contact (the new-person editor before system 9, the
// new-contact editor from 9 on; both behave alike here): a bar with "取消" and
// "完成" over a form of the contact's names, numbers and addresses.
//
// Each name, each number and each part of an address is a text field (caret,
// selection, clipboard, input method); "添加电话" below the numbers adds an empty
// mobile number and puts the caret in it. While the keyboard is up the form keeps
// the field being edited above it. "完成" takes no tap while the contact has no
// family name, given name, nickname or number.
//
// "完成" saves the contact in the address book (device::AddressBook::shared()):
// numbers left empty are dropped; a contact whose identifier names a stored
// contact is updated, any other is added. The delegate then hears the saved
// contact as the store holds it; after "取消", or when the save fails, it hears
// none, and nothing is stored. The editor does not dismiss itself. Tests and the
// tour drive it with the simulate… operations or through its fields.

#include "platform/device/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Button;
class TextField;
class ContactEditorViewController;

class ContactEditorDelegate {
public:
    virtual ~ContactEditorDelegate() = default;
    virtual void contactEditorDidComplete(ContactEditorViewController&,
                                          const std::optional<device::AddressBookContact>& saved) = 0;
};

class ContactEditorViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr double kBarHeight = 64;
    static constexpr double kRowHeight = 44;

    // The form's sections, in order.
    enum Section { kNameSection, kPhoneSection, kAddressSection, kSectionCount };
    // The parts of an address, one row each, in order.
    static constexpr int kAddressRows = 4;

    static std::shared_ptr<ContactEditorViewController> create(device::AddressBookContact contact);

    // The contact as edited so far; typing into the fields changes it.
    device::AddressBookContact& contact() { return contact_; }
    const device::AddressBookContact& contact() const { return contact_; }
    std::shared_ptr<ContactEditorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContactEditorDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<Button>& doneButton() const { return doneButton_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

    // The field of a row once the view is loaded: the names (family, given, nick), each
    // number, each address's street, city, state and postal code. None for the
    // "添加电话" row and for rows beyond the form.
    std::shared_ptr<TextField> fieldAtIndexPath(const IndexPath& path) const;
    // Where the "添加电话" row is.
    IndexPath addPhoneIndexPath() const;
    // "添加电话": a new, empty mobile number whose field takes the caret.
    void addPhone();
    // Whether the contact has a name or a number, so "完成" takes a tap.
    bool hasNameOrNumber() const;

    // "完成": saves and reports; returns whether the save succeeded.
    bool simulateDone();
    // "取消": reports none.
    void simulateCancel();

    void loadView() override;
    int numberOfSectionsInTableView(TableView&) override;
    int numberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override;
    void didSelectRowAtIndexPath(TableView&, const IndexPath&) override;

    explicit ContactEditorViewController(device::AddressBookContact contact);

private:
    // What a field edits.
    enum class Part { FamilyName, GivenName, Nickname, Number, Street, City, State, PostalCode };
    struct Row {
        std::shared_ptr<TableViewCell> cell;
        std::shared_ptr<TextField> field;
        Part part;
        std::size_t index;  // the number's or the address's place in the contact
    };

    Row makeRow(Part part, std::size_t index, const std::string& caption);
    const std::vector<Row>* rowsOf(int section) const;
    const Row* rowAt(const IndexPath& path) const;
    // The contact's text a field edits; none once the contact no longer has that entry.
    std::string* textOf(Part part, std::size_t index);
    void fieldChanged(const TextField& field);
    void updateDoneButton();
    // The keyboard's frame changed: the form keeps clear of it, the edited field in view.
    void keyboardWillChangeFrame(const fnd::Notification& notification);
    void scrollEditedFieldIntoView();
    void finish(const std::optional<device::AddressBookContact>& saved);

    device::AddressBookContact contact_;
    std::weak_ptr<ContactEditorDelegate> delegate_;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<Button> doneButton_;
    std::vector<Row> nameRows_;
    std::vector<Row> phoneRows_;
    std::vector<Row> addressRows_;
    std::shared_ptr<TableViewCell> addPhoneCell_;
    fnd::ObserverToken keyboardObserver_;
};

}  // namespace ui
