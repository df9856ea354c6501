/*
 * Runs the two address-book save paths that the header describes. create builds the flow, then
 * addNewPersonWithText or saveExistContact starts one path. number_ keeps the number until a
 * picker callback needs it. showEditor presents the editor over the screen. The delegate callbacks
 * then report the saved identifier through saved_ and dismiss what was shown. Each delegate is
 * registered as a weak pointer to the flow, so the flow only keeps working while its owner holds
 * it.
 */
#include "subnumber/XHContactSaveFlow.h"

#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace kvn {

namespace {

// The work label with four empty text fields; from system 9 each editor's contact gets one such
// address.
device::PostalAddress emptyWorkAddress() { return {device::ContactLabel::kWork, "", "", "", ""}; }

// One more than the largest phone identifier, so an appended number never reuses one. No phones
// gives 1; identifiers 1 and 3 give 4; negative identifiers still give 1 because the running
// maximum starts at 0.
std::int32_t nextPhoneIdentifier(const device::AddressBookContact& contact) {
    std::int32_t next = 0;
    for (const auto& phone : contact.phones) next = std::max(next, phone.identifier);
    return next + 1;
}

}  // namespace

std::shared_ptr<XHContactSaveFlow> XHContactSaveFlow::create(std::weak_ptr<ui::ViewController> screen, Saved saved) {
    return std::make_shared<XHContactSaveFlow>(std::move(screen), std::move(saved));
}

bool XHContactSaveFlow::beforeSystem9() { return device::SystemVersion::floatValue() < 9.0; }

device::AddressBookContact XHContactSaveFlow::setValue4Contact(device::AddressBookContact contact,
                                                               const std::string& number, bool existing) {
    // For a new contact the phones are cleared first, so the appended number always gets
    // identifier 1.
    if (!existing) {
        contact.nickname.clear();
        contact.phones.clear();
        contact.addresses.clear();
    }
    contact.phones.push_back({nextPhoneIdentifier(contact), device::ContactLabel::kMobile, number});
    contact.addresses.push_back(emptyWorkAddress());
    return contact;
}

// When the screen is gone nothing is presented and editor_ keeps its old value. editor_ is weak,
// so the presented navigation controller owns the editor.
void XHContactSaveFlow::showEditor(const device::AddressBookContact& contact) {
    auto screen = screen_.lock();
    if (!screen) return;
    auto editor = ui::ContactEditorViewController::create(contact);
    editor->setDelegate(std::weak_ptr<ui::ContactEditorDelegate>(shared_from_this()));
    editor_ = editor;
    screen->presentViewController(ui::NavigationController::create(editor), true);
}

void XHContactSaveFlow::addNewPersonWithText(const std::string& number) {
    number_ = number;
    if (beforeSystem9()) {
        device::AddressBookContact person;
        // The older editor gets identifier 1 under the main label, with no work address and no
        // cleared fields.
        person.phones.push_back({1, device::ContactLabel::kMain, number});
        showEditor(person);
    } else {
        showEditor(setValue4Contact({}, number, false));
    }
}

void XHContactSaveFlow::saveExistContact(const std::string& number) {
    // The number is stored before the screen check, so it is set even when no picker appears.
    number_ = number;
    auto screen = screen_.lock();
    if (!screen) return;
    std::shared_ptr<ui::ContactListPicker> picker;
    if (beforeSystem9()) {
        auto people = ui::PeoplePickerNavigationController::create();
        people->setPeoplePickerDelegate(std::weak_ptr<ui::PeoplePickerNavigationControllerDelegate>(shared_from_this()));
        picker = people;
    } else {
        auto contacts = ui::ContactPickerViewController::create();
        contacts->setDelegate(std::weak_ptr<ui::ContactPickerDelegate>(shared_from_this()));
        picker = contacts;
    }
    picker_ = picker;
    screen->presentViewController(picker, true);
}

void XHContactSaveFlow::contactEditorDidComplete(ui::ContactEditorViewController& editor,
                                                 const std::optional<device::AddressBookContact>& saved) {
    // Holds the flow for the whole callback, because saved_ or the dismissal could drop the
    // owner's last reference.
    auto keep = shared_from_this();
    if (saved) {
        const std::string identifier = beforeSystem9() ? std::to_string(saved->recordId) : saved->uuid;
        if (saved_) saved_(identifier);
    }
    editor.dismissViewController(true);
    editor_.reset();
}

void XHContactSaveFlow::contactPickerDidSelectContact(ui::ContactPickerViewController& picker,
                                                      const device::AddressBookContact& contact) {
    // The completion captures only a weak pointer. If the flow is released before the picker
    // finishes closing, no editor opens.
    std::weak_ptr<XHContactSaveFlow> weak = shared_from_this();
    // The form edits the book's whole contact, not the copy a list holds (whose names a
    // list may have cut), and saves it whole.
    auto chosen = contact.uuid.empty() ? std::nullopt : device::AddressBook::shared()->contact(contact.uuid);
    // The picker's own copy is used when the contact has no uuid or the book lookup finds nothing.
    // The editor opens only in the dismissal's completion, after the picker has closed.
    picker.dismissViewController(true, [weak, chosen = chosen.value_or(contact)] {
        if (auto self = weak.lock()) self->showEditor(setValue4Contact(chosen, self->number_, true));
    });
    // Cleared at once, before the animated dismissal ends.
    picker_.reset();
}

void XHContactSaveFlow::contactPickerDidCancel(ui::ContactPickerViewController& picker) {
    picker.dismissViewController(true);
    picker_.reset();
}

// The older picker: the number goes under the chosen person's main label at once.
bool XHContactSaveFlow::peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                                       const device::AddressBookContact& person) {
    // The number is appended to a copy, under the main label, with the next free identifier.
    auto changed = person;
    changed.phones.push_back({nextPhoneIdentifier(person), device::ContactLabel::kMain, number_});
    device::ContactSaveRequest request;
    request.updates.push_back(std::move(changed));
    // A failed save is only logged; the picker still closes and saved_ is not called.
    if (!device::AddressBook::shared()->execute(request)) fnd::AppLog::log("XHContactSaveFlow: address book not saved");
    picker.dismissViewController(true);
    picker_.reset();
    // False keeps the picker from going on past the chosen person.
    return false;
}

void XHContactSaveFlow::peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) {
    picker.dismissViewController(true);
    picker_.reset();
}

}  // namespace kvn
