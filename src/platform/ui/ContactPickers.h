#pragma once
// The two contact pickers of the phone, over one list screen: the contacts of the
// address book (device::AddressBook::shared()) by name; tapping a contact shows its
// phone numbers; tapping a number chooses it; "取消" cancels. What the delegate
// hears differs:
//
//   PeoplePickerNavigationController (first generation): asked whether to continue
//     after a person (YES shows the numbers) and after a person's property (the
//     answer is kept; YES leaves the picker open, the default action does nothing
//     here), told of a cancel.
//   ContactPickerViewController: a contact is chosen by itself only when the
//     delegate implements contactPickerDidSelectContact (otherwise its properties
//     show, then it is told of the chosen property); told of a cancel.
//
// Neither picker dismisses itself: the delegate dismisses it. Tests and the tour
// drive them with the simulate… operations.

#include "platform/device/AddressBook.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Label;
class PeoplePickerNavigationController;
class ContactPickerViewController;

inline constexpr const char* kContactPhoneNumbersKey = "phoneNumbers";

// One chosen value of a contact: a phone number (key "phoneNumbers") or another
// property, which carries no number.
struct ContactProperty {
    device::AddressBookContact contact;
    std::string key = kContactPhoneNumbersKey;
    std::int32_t identifier = 0;
    std::optional<std::string> value;
    std::string label;
};

// The list screen both pickers are.
class ContactListPicker : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr double kBarHeight = 64;

    const std::vector<device::AddressBookContact>& contacts() const { return contacts_; }
    // The contact whose numbers show; none on the contact list.
    const std::optional<device::AddressBookContact>& shownContact() const { return shown_; }
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }

    // A tap on the contact at `index` of the list; false when there is none.
    bool simulateSelectContact(std::size_t index);
    // A tap on the number at `index` of the shown contact; false when there is none.
    bool simulateSelectPhone(std::size_t index);
    // A tap on a property that is not a phone number of the shown contact.
    bool simulateSelectOtherProperty(const std::string& key, const std::string& value);
    void simulateCancel();
    // Back from the numbers to the list.
    void simulateBack();

    void loadView() override;
    int numberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override;
    void didSelectRowAtIndexPath(TableView&, const IndexPath&) override;

protected:
    ContactListPicker();
    // The contact tapped: true shows its numbers.
    virtual bool contactChosen(const device::AddressBookContact& contact) = 0;
    virtual void propertyChosen(const ContactProperty& property) = 0;
    virtual void cancelled() = 0;

private:
    void showNumbersOf(std::optional<device::AddressBookContact> contact);

    std::vector<device::AddressBookContact> contacts_;
    std::optional<device::AddressBookContact> shown_;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<Label> titleLabel_;
};

class PeoplePickerNavigationControllerDelegate {
public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController&,
                                                                const device::AddressBookContact&) {
        return true;
    }
    // `property` is the property's key, `identifier` the entry chosen in it.
    virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController&,
                                                                const device::AddressBookContact&,
                                                                const std::string& /*property*/,
                                                                std::int32_t /*identifier*/) {
        return true;
    }
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController&) {}
};

class PeoplePickerNavigationController : public ContactListPicker {
public:
    static std::shared_ptr<PeoplePickerNavigationController> create();

    std::shared_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const { return delegate_.lock(); }
    void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The delegate's answer to the last person-and-property question; none before one.
    std::optional<bool> lastPropertyAnswer() const { return lastAnswer_; }

protected:
    bool contactChosen(const device::AddressBookContact& contact) override;
    void propertyChosen(const ContactProperty& property) override;
    void cancelled() override;

private:
    std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
    std::optional<bool> lastAnswer_;
};

class ContactPickerDelegate {
public:
    virtual ~ContactPickerDelegate() = default;
    // Whether contactPickerDidSelectContact is implemented: then a tap on a contact chooses it.
    virtual bool implementsDidSelectContact() const { return false; }
    virtual void contactPickerDidSelectContact(ContactPickerViewController&, const device::AddressBookContact&) {}
    virtual void contactPickerDidSelectContactProperty(ContactPickerViewController&, const ContactProperty&) {}
    virtual void contactPickerDidCancel(ContactPickerViewController&) {}
};

class ContactPickerViewController : public ContactListPicker {
public:
    static std::shared_ptr<ContactPickerViewController> create();

    std::shared_ptr<ContactPickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContactPickerDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    bool contactChosen(const device::AddressBookContact& contact) override;
    void propertyChosen(const ContactProperty& property) override;
    void cancelled() override;

private:
    std::weak_ptr<ContactPickerDelegate> delegate_;
};

}  // namespace ui
