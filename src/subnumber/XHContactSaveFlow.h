#pragma once
// The two ways the sub-number screens save a number into the phone's address book,
// shown modally over the screen that starts them:
//
//   new contact: the new-contact editor inside a navigation controller, filled with
//     the number (before system 9 the number under the main label only; from 9 an
//     empty nickname, the number under the mobile label and one empty work address);
//   add to existing: the contact picker; the chosen contact (the picker dismissed
//     first) is edited with the number and the empty work address appended. Before
//     system 9 the people picker instead adds the number to the chosen person under
//     the main label, saves the book and closes; nothing else follows.
//
// When an editor ends with a saved contact, `saved` hears its identifier (the record
// id as decimal text before system 9, the contact identifier from 9). Editors and
// pickers are dismissed in every case; a cancel stores nothing. Main thread.

#include "platform/device/AddressBook.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/ContactPickers.h"

#include <functional>
#include <memory>
#include <string>

namespace kvn {

class XHContactSaveFlow : public ui::ContactEditorDelegate,
                          public ui::ContactPickerDelegate,
                          public ui::PeoplePickerNavigationControllerDelegate,
                          public std::enable_shared_from_this<XHContactSaveFlow> {
public:
    using Saved = std::function<void(const std::string& identifier)>;

    static std::shared_ptr<XHContactSaveFlow> create(std::weak_ptr<ui::ViewController> screen, Saved saved);
    XHContactSaveFlow(std::weak_ptr<ui::ViewController> screen, Saved saved)
        : screen_(std::move(screen)), saved_(std::move(saved)) {}

    void addNewPersonWithText(const std::string& number);
    void saveExistContact(const std::string& number);

    // The contact the editor starts from: a new one (nickname "", the number under the
    // mobile label, one empty work address) or a copy of an existing one with the number
    // and the empty work address appended, its nickname kept.
    static device::AddressBookContact setValue4Contact(device::AddressBookContact contact, const std::string& number,
                                                       bool existing);

    // What the flow shows now, for tests and the tour; none when nothing is shown.
    std::shared_ptr<ui::ContactEditorViewController> editor() const { return editor_.lock(); }
    std::shared_ptr<ui::ContactListPicker> picker() const { return picker_.lock(); }

    void contactEditorDidComplete(ui::ContactEditorViewController& editor,
                                  const std::optional<device::AddressBookContact>& saved) override;
    bool implementsDidSelectContact() const override { return true; }
    void contactPickerDidSelectContact(ui::ContactPickerViewController& picker,
                                       const device::AddressBookContact& contact) override;
    void contactPickerDidCancel(ui::ContactPickerViewController& picker) override;
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                        const device::AddressBookContact& person) override;
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) override;
    using ui::PeoplePickerNavigationControllerDelegate::peoplePickerShouldContinueAfterSelectingPerson;

    // Whether the phone's system predates version 9 (the older editor and picker).
    static bool beforeSystem9();

private:
    void showEditor(const device::AddressBookContact& contact);

    std::weak_ptr<ui::ViewController> screen_;
    Saved saved_;
    std::string number_;
    std::weak_ptr<ui::ContactEditorViewController> editor_;
    std::weak_ptr<ui::ContactListPicker> picker_;
};

}  // namespace kvn
