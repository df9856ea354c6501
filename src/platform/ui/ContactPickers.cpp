/*
 * Builds the contact list screen that both pickers share and passes its taps on to the hooks each
 * picker overrides. The constructor copies the address book's contacts once and sorts them by
 * name. The table shows either that list or, while shown_ holds a contact, that contact's phone
 * numbers, and showNumbersOf switches between the two. Row taps and the simulate… operations go
 * through the same checks, then call contactChosen, propertyChosen or cancelled, which each picker
 * turns into calls on its own delegate.
 */
#include "platform/ui/ContactPickers.h"

#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kListTitle = "通讯录";
constexpr const char* kCellIdentifier = "ContactPickerCell";
const Color kTint = Color::hex(0x1C86FB);

}  // namespace

// The list is copied only here, so contacts stored later do not appear in an existing picker.
// stable_sort keeps contacts with equal names in the store's order.
ContactListPicker::ContactListPicker() : contacts_(device::AddressBook::shared()->contacts()) {
    // The store keeps creation order; the pickers list by name.
    std::stable_sort(contacts_.begin(), contacts_.end(),
                     [](const auto& a, const auto& b) { return a.name() < b.name(); });
}

// The root fills the screen and the table fills it below the bar. The bar is added after the table
// so that it is drawn on top.
void ContactListPicker::loadView() {
    const Size screen = Screen::main().size();
    auto root = View::create(Rect::make(0, 0, screen.width, screen.height));
    root->setBackgroundColor(Color::white());

    auto bar = View::create(Rect::make(0, 0, screen.width, kBarHeight));
    bar->setBackgroundColor(Color::hex(0xF7F7F7));
    // The title leaves 70 points free on each side, which makes room for the cancel button on the
    // right. On a 320-point screen the title runs from 70 to 250 and the button from 254 to 314.
    titleLabel_ = Label::create(Rect::make(70, 20, screen.width - 140, 44));
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setText(kListTitle);
    bar->addSubview(titleLabel_);
    auto cancel = Button::create(ButtonType::Custom, Rect::make(screen.width - 66, 20, 60, 44));
    cancel->setTitle("取消");
    cancel->setTitleColor(kTint);
    cancel->setFont(Font::system(17));
    // The button's action holds the controller weakly, because the button lives in the
    // controller's own view. shared_from_this requires that a shared_ptr already owns the
    // controller when the view loads.
    std::weak_ptr<ContactListPicker> weak = std::static_pointer_cast<ContactListPicker>(shared_from_this());
    cancel->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->simulateCancel();
        },
        ControlEventTouchUpInside);
    bar->addSubview(cancel);
    // A half-point line along the bottom edge of the bar.
    auto line = View::create(Rect::make(0, kBarHeight - 0.5, screen.width, 0.5));
    line->setBackgroundColor(Color::hex(0xC8C7CC));
    bar->addSubview(line);

    tableView_ = TableView::create(Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
    // The table gets the controller as a weak_ptr for both its data source and its delegate, so
    // owning the table creates no reference cycle.
    tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(std::static_pointer_cast<ContactListPicker>(shared_from_this())));
    tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(std::static_pointer_cast<ContactListPicker>(shared_from_this())));
    root->addSubview(tableView_);
    root->addSubview(bar);
    setView(root);
}

// There is a single section. It counts the shown contact's numbers, or every contact while the
// list shows, so a contact with 2 numbers gives 2 rows.
int ContactListPicker::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(shown_ ? shown_->phones.size() : contacts_.size());
}

// Cells are reused across both modes, so each branch sets the font, colour and subtitle that the
// other branch changes.
std::shared_ptr<TableViewCell> ContactListPicker::cellForRowAtIndexPath(TableView& tableView, const IndexPath& path) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Subtitle, kCellIdentifier);
    const auto row = static_cast<std::size_t>(path.row);
    if (shown_) {
        const auto& phone = shown_->phones.at(row);
        cell->textLabel()->setText(phone.label.empty() ? "电话" : phone.label);
        cell->textLabel()->setFont(Font::system(14));
        cell->textLabel()->setTextColor(kTint);
        // Only some cell styles have a subtitle label, so the number is set only when one exists.
        if (auto detail = cell->detailTextLabel()) {
            detail->setText(phone.number);
            detail->setFont(Font::system(17));
        }
    } else {
        cell->textLabel()->setText(contacts_.at(row).name());
        cell->textLabel()->setFont(Font::system(17));
        cell->textLabel()->setTextColor(Color::black());
        // The subtitle is cleared so that a reused cell that once showed a number shows no old
        // subtitle.
        if (auto detail = cell->detailTextLabel()) detail->setText("");
    }
    return cell;
}

// Which entry point runs depends on whether the numbers or the contacts are showing. These are the
// same entry points the tests call.
void ContactListPicker::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& path) {
    tableView.deselectRowAtIndexPath(path, true);
    if (shown_)
        simulateSelectPhone(static_cast<std::size_t>(path.row));
    else
        simulateSelectContact(static_cast<std::size_t>(path.row));
}

// The call is refused while numbers show or when the index is past the end of the list. It returns
// true for every valid index, whether or not contactChosen lets the numbers show.
bool ContactListPicker::simulateSelectContact(std::size_t index) {
    if (shown_ || index >= contacts_.size()) return false;
    const auto contact = contacts_[index];
    if (contactChosen(contact)) showNumbersOf(contact);
    return true;
}

// The property takes the default phone-numbers key. Its identifier and label come from the tapped
// entry, and its value is the number.
bool ContactListPicker::simulateSelectPhone(std::size_t index) {
    if (!shown_ || index >= shown_->phones.size()) return false;
    const auto& phone = shown_->phones[index];
    ContactProperty property;
    property.contact = *shown_;
    property.identifier = phone.identifier;
    property.value = phone.number;
    property.label = phone.label;
    // keep holds the picker alive while the delegate runs, since the delegate may dismiss the
    // picker and drop its references during the call.
    auto keep = shared_from_this();
    propertyChosen(property);
    return true;
}

// The caller supplies the key, and the value goes into label. value stays empty and identifier
// stays 0, so this property carries no number.
bool ContactListPicker::simulateSelectOtherProperty(const std::string& key, const std::string& value) {
    if (!shown_) return false;
    ContactProperty property;
    property.contact = *shown_;
    property.key = key;
    property.label = value;
    auto keep = shared_from_this();
    propertyChosen(property);
    return true;
}

void ContactListPicker::simulateCancel() {
    auto keep = shared_from_this();
    cancelled();
}

// Clearing shown_ brings back the contact list and the 通讯录 title.
void ContactListPicker::simulateBack() { showNumbersOf(std::nullopt); }

// Before the view is loaded, only the state changes.
void ContactListPicker::showNumbersOf(std::optional<device::AddressBookContact> contact) {
    shown_ = std::move(contact);
    if (!isViewLoaded()) return;
    titleLabel_->setText(shown_ ? shown_->name() : kListTitle);
    tableView_->reloadData();
}

// ---- first generation ----------------------------------------------------------------------

std::shared_ptr<PeoplePickerNavigationController> PeoplePickerNavigationController::create() {
    return ViewController::make<PeoplePickerNavigationController>();
}

// With no delegate, the numbers show. Otherwise the delegate's answer to the person-only question
// decides.
bool PeoplePickerNavigationController::contactChosen(const device::AddressBookContact& contact) {
    auto delegate = delegate_.lock();
    return delegate ? delegate->peoplePickerShouldContinueAfterSelectingPerson(*this, contact) : true;
}

// The answer is only stored, and the picker stays as it is either way. With no delegate it is
// recorded as true.
void PeoplePickerNavigationController::propertyChosen(const ContactProperty& property) {
    auto delegate = delegate_.lock();
    lastAnswer_ = delegate ? delegate->peoplePickerShouldContinueAfterSelectingPerson(*this, property.contact,
                                                                                     property.key, property.identifier)
                           : true;
}

void PeoplePickerNavigationController::cancelled() {
    if (auto delegate = delegate_.lock()) delegate->peoplePickerNavigationControllerDidCancel(*this);
}

// ---- contacts picker -----------------------------------------------------------------------

std::shared_ptr<ContactPickerViewController> ContactPickerViewController::create() {
    return ViewController::make<ContactPickerViewController>();
}

// After reporting the contact, this returns false so the numbers stay hidden. With no delegate, or
// one that does not implement the contact choice, it returns true and the numbers show.
bool ContactPickerViewController::contactChosen(const device::AddressBookContact& contact) {
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->implementsDidSelectContact()) return true;
    delegate->contactPickerDidSelectContact(*this, contact);
    return false;
}

// With no delegate, the chosen property goes unreported.
void ContactPickerViewController::propertyChosen(const ContactProperty& property) {
    if (auto delegate = delegate_.lock()) delegate->contactPickerDidSelectContactProperty(*this, property);
}

// With no delegate, the cancel goes unreported.
void ContactPickerViewController::cancelled() {
    if (auto delegate = delegate_.lock()) delegate->contactPickerDidCancel(*this);
}

}  // namespace ui
