/*
 * Connects the phone's address book to SXPersonInfoEntity in two generations.
 * SXAddressBookIOS7Maneger works through record sessions and 32-bit record numbers kept as decimal
 * text; SXAddressBookIOS9Maneger works through the contacts store and its text identifiers. Each
 * lists contacts, looks one up, adds and removes records, and turns contacts into entities through
 * entityOf. Each also presents a system picker whose delegate hands the chosen contact to the
 * stored chooseAction. Each generation is reached through its own process-wide manager() instance,
 * and askUserWithSuccess routes the access prompt's answer to one of two callbacks.
 */
#include "core/SXAddressBookBackEnd.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"
#include "platform/ui/ContactPickers.h"

#include <climits>

namespace kvn {

namespace {

// Keeps the order of the contact's phones and drops their labels.
std::vector<std::string> numbersOf(const device::AddressBookContact& contact) {
    std::vector<std::string> numbers;
    for (const auto& phone : contact.phones) numbers.push_back(phone.number);
    return numbers;
}

// The phone's records hold no empty name parts: an empty text is a missing one.
std::optional<std::string_view> nameOrNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

// Unlike nameOrNone, the kept name goes through keptName, while fullname below is built from the
// untouched parts.
std::optional<std::string> keptNameOrNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(SXPersonInfoEntity::keptName(text));
}

device::AddressBookContact newContact(const std::string& name, const std::string& phone) {
    device::AddressBookContact contact;
    contact.givenName = name;
    // The new record has only a given name and one phone, labelled mobile, with identifier 0.
    contact.phones.push_back({0, device::ContactLabel::kMobile, phone});
    return contact;
}

// The first-generation picker's delegate: a phone number of a person is the choice.
class RecordPickerDelegate : public ui::PeoplePickerNavigationControllerDelegate {
public:
    RecordPickerDelegate(SXAddressBookIOS7Maneger& owner, bool selfDismissing)
        : owner_(owner), selfDismissing_(selfDismissing) {}

    // Returning true lets the picker go on to the person's details, where the second overload
    // receives the tapped property; selfDismissing only decides whether a line is logged here.
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                        const device::AddressBookContact&) override {
        if (selfDismissing_) fnd::AppLog::log("SXAddressBook: a person was chosen");
        return true;  // show the person's numbers
    }
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                        const device::AddressBookContact& person,
                                                        const std::string& property,
                                                        std::int32_t identifier) override {
        std::vector<std::string> numbers;
        // Only the tapped phone number is kept; when the property is not the phone list, or no
        // phone has that identifier, numbers stays empty and phoneTextOf gets an empty list.
        if (property == ui::kContactPhoneNumbersKey)
            for (const auto& phone : person.phones)
                if (phone.identifier == identifier) numbers.push_back(phone.number);
        auto entity = owner_.pasteToSXPersonInfoEntity(person);
        entity->recordID.reset();  // picked contacts carry no identifier
        // The full phone list from pasteToSXPersonInfoEntity is replaced by just the chosen
        // number.
        entity->phoneNumber = SXPersonInfoEntity::phoneTextOf(numbers);
        if (owner_.chooseAction) owner_.chooseAction(entity);
        // The picker is dismissed only when the person has at least one phone; chooseAction has
        // already run either way.
        if (!person.phones.empty()) picker.dismissViewController(true);
        // Returning false stops the picker's own action for the tapped property.
        return false;
    }
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) override {
        picker.dismissViewController(true);
    }

private:
    SXAddressBookIOS7Maneger& owner_;
    bool selfDismissing_;
};

class ContactPickerChoice : public ui::ContactPickerDelegate {
public:
    explicit ContactPickerChoice(SXAddressBookIOS9Maneger& owner) : owner_(owner) {}

    bool implementsDidSelectContact() const override { return true; }
    void contactPickerDidSelectContact(ui::ContactPickerViewController& picker,
                                       const device::AddressBookContact& contact) override {
        // The whole contact is the choice here, so the entity keeps all of its phone numbers.
        auto entity = owner_.pasteToSXPersonInfoEntity(contact);
        entity->recordID.reset();  // picked contacts carry no identifier
        // Unlike the record picker, this one is dismissed before chooseAction runs.
        picker.dismissViewController(true);
        if (owner_.chooseAction) owner_.chooseAction(entity);
    }
    void contactPickerDidSelectContactProperty(ui::ContactPickerViewController&, const ui::ContactProperty&) override {
        fnd::AppLog::log("SXAddressBook: a contact's property was chosen");
    }
    void contactPickerDidCancel(ui::ContactPickerViewController& picker) override {
        fnd::AppLog::log("SXAddressBook: the contact picker was cancelled");
        picker.dismissViewController(true);
    }

private:
    SXAddressBookIOS9Maneger& owner_;
};

}  // namespace

void SXAddressBookBackEnd::askUserWithSuccess(std::function<void()> success, std::function<void()> failure) {
    device::AddressBook::requestAccess([success = std::move(success), failure = std::move(failure)](bool granted) {
        // Exactly one callback runs for each answer, and a callback that is missing is skipped.
        if (granted && success) success();
        if (!granted && failure) failure();
    });
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookBackEnd::entityOf(const device::AddressBookContact& contact,
                                                                   std::optional<std::string> recordID,
                                                                   const std::vector<std::string>& numbers) {
    auto entity = std::make_shared<SXPersonInfoEntity>();
    entity->recordID = std::move(recordID);
    entity->lastname = keptNameOrNone(contact.familyName);
    entity->firstname = keptNameOrNone(contact.givenName);
    // fullname is built from the family name first, then the given name, and is limited to
    // kNameBytes; empty parts are passed as none.
    entity->fullname = SXPersonInfoEntity::fullnameOf(nameOrNone(contact.familyName), nameOrNone(contact.givenName),
                                                      SXPersonInfoEntity::kNameBytes);
    entity->phoneNumber = SXPersonInfoEntity::phoneTextOf(numbers);
    return entity;
}

// ---- before system 9 -------------------------------------------------------------------

SXAddressBookIOS7Maneger::SXAddressBookIOS7Maneger() {
    // Runs once, from manager(): with status 0 the access prompt is shown and its answer is
    // discarded.
    if (getAuthStatus() == 0) askUserWithSuccess([] {}, [] {});
}

SXAddressBookIOS7Maneger& SXAddressBookIOS7Maneger::manager() {
    // The function-local static is initialized once even when first calls run concurrently, and
    // the object is never deleted, so a returned reference never dangles.
    static SXAddressBookIOS7Maneger* const instance = new SXAddressBookIOS7Maneger();  // lives for the run
    return *instance;
}

SXAddressBookIOS8Maneger& SXAddressBookIOS8Maneger::manager() {
    // A separate once-only instance of its own, made the same way.
    static SXAddressBookIOS8Maneger* const instance = new SXAddressBookIOS8Maneger();
    return *instance;
}

int SXAddressBookIOS7Maneger::getAuthStatus() {
    const int status = device::AddressBook::authorizationStatus();
    // Statuses 0, 1 and 3 pass through; 2 and any other value, such as 5, read as 2.
    return status == 0 || status == 1 || status == 3 ? status : 2;
}

std::optional<std::int32_t> SXAddressBookIOS7Maneger::recordIdOf(const std::optional<std::string>& recordID) {
    // At most ten characters, all of them digits, so the stoll below can neither throw nor
    // overflow: "007" gives 7, "-5" and "12a" give none, and "2147483648" passes the digit check
    // but exceeds INT32_MAX. Zero is rejected too.
    if (!recordID || recordID->empty() || recordID->size() > 10) return std::nullopt;
    for (char c : *recordID)
        if (c < '0' || c > '9') return std::nullopt;
    const long long value = std::stoll(*recordID);
    if (value <= 0 || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::vector<std::shared_ptr<SXPersonInfoEntity>> SXAddressBookIOS7Maneger::getPersonInfoArray() {
    std::vector<std::shared_ptr<SXPersonInfoEntity>> out;
    // The records keep a name's start (kNameBytes, no more code points than that): the
    // store hands over no more of it.
    for (const auto& contact : device::RecordSession().allPeople(SXPersonInfoEntity::kNameBytes))
        out.push_back(pasteToSXPersonInfoEntity(contact));
    return out;
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookIOS7Maneger::getPerson(const std::optional<std::string>& recordID) {
    const auto id = recordIdOf(recordID);
    // An invalid identifier and a record the session cannot find both give a new empty entity,
    // never null.
    if (id)
        if (auto contact = device::RecordSession().person(*id)) return pasteToSXPersonInfoEntity(*contact);
    return std::make_shared<SXPersonInfoEntity>();
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookIOS7Maneger::pasteToSXPersonInfoEntity(
    const device::AddressBookContact& contact) {
    // The numeric record identifier becomes the entity's recordID as decimal text, the form that
    // recordIdOf reads back.
    return entityOf(contact, fnd::format("%d", contact.recordId), numbersOf(contact));
}

std::optional<std::string> SXAddressBookIOS7Maneger::creatItemWithName(const std::optional<std::string>& name,
                                                                       const std::optional<std::string>& phone) {
    // Both texts must be present and non-empty; otherwise nothing is added and none is returned.
    if (!name || name->empty() || !phone || phone->empty()) {
        fnd::AppLog::log("输入属性不能为空");
        return std::nullopt;
    }
    device::RecordSession session;
    session.addRecord(newContact(*name, *phone));
    const auto ids = session.save();
    // A failed save, or one that reports no identifiers, gives none; otherwise the first saved
    // identifier is returned as decimal text.
    if (!ids || ids->empty()) return std::nullopt;
    return fnd::format("%d", ids->front());
}

void SXAddressBookIOS7Maneger::addressBookRemoveRecord(const std::optional<std::string>& recordID) {
    const auto id = recordIdOf(recordID);
    // An identifier that recordIdOf rejects removes nothing.
    if (!id) return;
    device::RecordSession session;
    session.removeRecord(*id);
    session.save();
}

void SXAddressBookIOS7Maneger::presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target,
                                                   ChooseAction action) {
    // chooseAction is stored before the target check, so a call without a target still replaces
    // the previous action.
    chooseAction = std::move(action);
    if (!target) return;
    auto delegate = std::make_shared<RecordPickerDelegate>(*this, pickerDismissesItself());
    // The manager holds the delegate in pickerDelegate_, which keeps it alive until the next
    // presentation replaces it.
    pickerDelegate_ = delegate;
    auto picker = ui::PeoplePickerNavigationController::create();
    picker->setPeoplePickerDelegate(delegate);
    target->presentViewController(picker, true);
}

// ---- system 9 on -----------------------------------------------------------------------

SXAddressBookIOS9Maneger& SXAddressBookIOS9Maneger::manager() {
    static SXAddressBookIOS9Maneger* const instance = new SXAddressBookIOS9Maneger();
    return *instance;
}

int SXAddressBookIOS9Maneger::getAuthStatus() {
    const int status = device::AddressBook::authorizationStatus();
    // Statuses 0 to 3 pass through; 4 and above read as 1.
    return status < 4 ? status : 1;
}

std::vector<std::shared_ptr<SXPersonInfoEntity>> SXAddressBookIOS9Maneger::getPersonInfoArray() {
    std::vector<std::shared_ptr<SXPersonInfoEntity>> out;
    for (const auto& contact : device::AddressBook::shared()->contacts(SXPersonInfoEntity::kNameBytes))
        out.push_back(pasteToSXPersonInfoEntity(contact));
    return out;
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookIOS9Maneger::getPerson(const std::optional<std::string>& recordID) {
    // A missing identifier, or one the store does not know, gives a new empty entity and logs the
    // identifier.
    if (recordID)
        if (auto contact = device::AddressBook::shared()->contact(*recordID)) return pasteToSXPersonInfoEntity(*contact);
    auto empty = std::make_shared<SXPersonInfoEntity>();
    // Identifiers only: names and numbers stay out of the log.
    fnd::AppLog::log(fnd::format("[SXPersonInfoEntity new]=%@", recordID));
    return empty;
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookIOS9Maneger::pasteToSXPersonInfoEntity(
    const device::AddressBookContact& contact) {
    // The store's text identifier becomes the entity's recordID, the form that getPerson and
    // addressBookRemoveRecord take back.
    return entityOf(contact, contact.uuid, numbersOf(contact));
}

std::optional<std::string> SXAddressBookIOS9Maneger::creatItemWithName(const std::optional<std::string>& name,
                                                                       const std::optional<std::string>& phone) {
    device::ContactSaveRequest request;
    // Only a missing name or phone gets the default text; an empty one is saved as it is, whereas
    // the IOS7 variant refuses it.
    request.adds.push_back(newContact(name.value_or("defaultname"), phone.value_or("10086")));
    if (!device::AddressBook::shared()->execute(request)) return std::nullopt;
    // The identifier is read from the request's added contact after execute has succeeded.
    return request.adds.front().uuid;
}

void SXAddressBookIOS9Maneger::addressBookRemoveRecord(const std::optional<std::string>& recordID) {
    if (!recordID) return;
    auto book = device::AddressBook::shared();
    // An identifier the store does not know sends no delete request.
    if (!book->contact(*recordID)) return;
    device::ContactSaveRequest request;
    request.deletes.push_back(*recordID);
    book->execute(request);
}

void SXAddressBookIOS9Maneger::presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target,
                                                   ChooseAction action) {
    chooseAction = std::move(action);
    if (!target) return;
    auto delegate = std::make_shared<ContactPickerChoice>(*this);
    pickerDelegate_ = delegate;
    auto picker = ui::ContactPickerViewController::create();
    picker->setDelegate(delegate);
    target->presentViewController(picker, true);
}

}  // namespace kvn
