/*
 * Builds a form controller that edits a copy of one address-book contact. loadView makes a bar
 * with cancel and done buttons above a grouped table that the controller feeds as data source and
 * delegate. The table has three sections of rows, and each row owns its cell and a text field.
 * Each edit is written straight into the contact through textOf. Done is enabled only while a name
 * or number has text. Done saves through the shared address book and cancel does not, and both end
 * by reporting to the delegate through finish.
 */
#include "platform/ui/ContactEditor.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kTitle = "新建联系人";
constexpr const char* kAddPhoneTitle = "添加电话";
constexpr const char* kPhoneCaption = "电话";
constexpr double kMargin = 15;
constexpr double kCaptionWidth = 70;
const Color kTint = Color::hex(0x1C86FB);
const Color kDisabled = Color::hex(0xC7C7CD);

// Text of only spaces or newlines counts as empty, e.g. "  " gives false.
bool hasText(const std::string& text) { return !fnd::trimmedOfWhitespaceAndNewlines(text).empty(); }

}  // namespace

ContactEditorViewController::ContactEditorViewController(device::AddressBookContact contact)
    : contact_(std::move(contact)) {}

std::shared_ptr<ContactEditorViewController> ContactEditorViewController::create(device::AddressBookContact contact) {
    return ViewController::make<ContactEditorViewController>(std::move(contact));
}

void ContactEditorViewController::loadView() {
    const Size screen = Screen::main().size();
    auto root = View::create(Rect::make(0, 0, screen.width, screen.height));
    root->setBackgroundColor(Color::white());

    auto bar = View::create(Rect::make(0, 0, screen.width, kBarHeight));
    bar->setBackgroundColor(Color::hex(0xF7F7F7));
    auto title = Label::create(Rect::make(70, 20, screen.width - 140, 44));
    title->setFont(Font::boldSystem(17));
    title->setTextAlignment(TextAlignment::Center);
    title->setText(kTitle);
    bar->addSubview(title);
    // The button targets capture a weak pointer, so they do not own the controller; a tap after it
    // is gone does nothing.
    std::weak_ptr<ContactEditorViewController> weak =
        std::static_pointer_cast<ContactEditorViewController>(shared_from_this());
    cancelButton_ = Button::create(ButtonType::Custom, Rect::make(6, 20, 60, 44));
    cancelButton_->setTitle("取消");
    cancelButton_->setTitleColor(kTint);
    cancelButton_->setFont(Font::system(17));
    cancelButton_->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->simulateCancel();
        },
        ControlEventTouchUpInside);
    bar->addSubview(cancelButton_);
    doneButton_ = Button::create(ButtonType::Custom, Rect::make(screen.width - 66, 20, 60, 44));
    doneButton_->setTitle("完成");
    doneButton_->setTitleColor(kTint);
    doneButton_->setTitleColor(kDisabled, ControlStateDisabled);
    doneButton_->setFont(Font::boldSystem(17));
    doneButton_->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->simulateDone();
        },
        ControlEventTouchUpInside);
    bar->addSubview(doneButton_);
    auto line = View::create(Rect::make(0, kBarHeight - 0.5, screen.width, 0.5));
    line->setBackgroundColor(Color::hex(0xC8C7CC));
    bar->addSubview(line);

    // Name rows carry no caption; makeRow puts no caption label on them, and the field starts at
    // the margin.
    nameRows_ = {makeRow(Part::FamilyName, 0, ""), makeRow(Part::GivenName, 0, ""), makeRow(Part::Nickname, 0, "")};
    phoneRows_.clear();
    // One row per phone entry; an entry with an empty label shows the default caption.
    for (std::size_t i = 0; i < contact_.phones.size(); ++i)
        phoneRows_.push_back(
            makeRow(Part::Number, i, contact_.phones[i].label.empty() ? kPhoneCaption : contact_.phones[i].label));
    addressRows_.clear();
    // Each address gives four rows in a fixed order, so address i fills rows 4i to 4i+3. Only its
    // street row shows the address label.
    for (std::size_t i = 0; i < contact_.addresses.size(); ++i)
        for (const Part part : {Part::Street, Part::City, Part::State, Part::PostalCode})
            addressRows_.push_back(makeRow(part, i, part == Part::Street ? contact_.addresses[i].label : ""));
    // Kept out of phoneRows_ and served after the last phone row, at addPhoneIndexPath.
    addPhoneCell_ = TableViewCell::create(TableViewCellStyle::Default);
    addPhoneCell_->textLabel()->setText(kAddPhoneTitle);
    addPhoneCell_->textLabel()->setTextColor(kTint);
    addPhoneCell_->setSelectionStyle(TableViewCellSelectionStyle::None);

    tableView_ = TableView::create(Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight),
                                   TableViewStyle::Grouped);
    tableView_->setRowHeight(kRowHeight);
    auto self = std::static_pointer_cast<ContactEditorViewController>(shared_from_this());
    // The table gets weak pointers to the controller, so the table does not own it.
    tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    root->addSubview(tableView_);
    root->addSubview(bar);
    setView(root);
    // Runs after the rows exist, so a contact that starts with a name or number opens with done
    // enabled.
    updateDoneButton();

    // The observer token is kept in keyboardObserver_; the closure again holds only a weak
    // pointer.
    keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& notification) {
            if (auto self = weak.lock()) self->keyboardWillChangeFrame(notification);
        });
}

// The field fills the row after the margin and an optional caption column. On a screen 320 wide, a
// name row gets a field at x 15 with width 290. Other rows get a 60-wide caption and a field at x
// 85 with width 220.
ContactEditorViewController::Row ContactEditorViewController::makeRow(Part part, std::size_t index,
                                                                      const std::string& caption) {
    const double width = Screen::main().size().width;
    Row row{TableViewCell::create(TableViewCellStyle::Default), TextField::create(), part, index};
    row.cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const bool named = part == Part::FamilyName || part == Part::GivenName || part == Part::Nickname;
    double left = kMargin;
    if (!named) {
        auto label = Label::create(Rect::make(kMargin, 0, kCaptionWidth - 10, kRowHeight));
        label->setFont(Font::system(14));
        label->setTextColor(kTint);
        label->setText(caption);
        row.cell->contentView()->addSubview(label);
        left += kCaptionWidth;
    }
    auto& field = *row.field;
    field.setFrame(Rect::make(left, 0, width - left - kMargin, kRowHeight));
    field.setFont(Font::system(17));
    field.setClearButtonMode(TextFieldViewMode::WhileEditing);
    field.setTintColor(kTint);
    // Indexed by the Part value, so the entries must follow the order of Part's enumerators.
    static const char* const placeholders[] = {"姓氏", "名字", "昵称", "电话", "街道", "城市", "省份", "邮政编码"};
    field.setPlaceholder(placeholders[static_cast<int>(part)]);
    if (part == Part::Number) field.setKeyboardType(KeyboardType::PhonePad);
    if (part == Part::PostalCode) field.setKeyboardType(KeyboardType::NumbersAndPunctuation);
    // When textOf finds no entry for the index, the field starts empty.
    if (const auto* text = textOf(part, index)) field.setText(*text);
    std::weak_ptr<ContactEditorViewController> weak =
        std::static_pointer_cast<ContactEditorViewController>(shared_from_this());
    // Every keystroke writes the field's text back into the contact. Starting to edit scrolls that
    // row into view.
    field.addTarget(
        [weak](Control& control) {
            if (auto self = weak.lock()) self->fieldChanged(static_cast<const TextField&>(control));
        },
        ControlEventEditingChanged);
    field.addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->scrollEditedFieldIntoView();
        },
        ControlEventEditingDidBegin);
    row.cell->contentView()->addSubview(row.field);
    return row;
}

// Returns a pointer into contact_, or null when the index has no phone or address. The pointer is
// only good until phones or addresses grow, so callers use it at once. Any part not handled before
// the second switch falls to the postal code.
std::string* ContactEditorViewController::textOf(Part part, std::size_t index) {
    switch (part) {
    case Part::FamilyName: return &contact_.familyName;
    case Part::GivenName: return &contact_.givenName;
    case Part::Nickname: return &contact_.nickname;
    case Part::Number: return index < contact_.phones.size() ? &contact_.phones[index].number : nullptr;
    default: break;
    }
    if (index >= contact_.addresses.size()) return nullptr;
    auto& address = contact_.addresses[index];
    switch (part) {
    case Part::Street: return &address.street;
    case Part::City: return &address.city;
    case Part::State: return &address.state;
    default: return &address.postalCode;
    }
}

// Gives null for a section outside the three known ones.
const std::vector<ContactEditorViewController::Row>* ContactEditorViewController::rowsOf(int section) const {
    switch (section) {
    case kNameSection: return &nameRows_;
    case kPhoneSection: return &phoneRows_;
    case kAddressSection: return &addressRows_;
    default: return nullptr;
    }
}

const ContactEditorViewController::Row* ContactEditorViewController::rowAt(const IndexPath& path) const {
    const auto* rows = rowsOf(path.section);
    // Both the bounds check and an unknown section give null. This also covers the add-phone row,
    // which lies past the end of phoneRows_.
    if (!rows || path.row < 0 || static_cast<std::size_t>(path.row) >= rows->size()) return nullptr;
    return &(*rows)[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<TextField> ContactEditorViewController::fieldAtIndexPath(const IndexPath& path) const {
    const auto* row = rowAt(path);
    return row ? row->field : nullptr;
}

// With two phones, this is {kPhoneSection, 2}, one past the last phone row.
IndexPath ContactEditorViewController::addPhoneIndexPath() const {
    return {kPhoneSection, static_cast<int>(phoneRows_.size())};
}

// Finds the row by comparing field addresses across all three lists. A field that is in no list
// changes nothing.
void ContactEditorViewController::fieldChanged(const TextField& field) {
    for (auto* rows : {&nameRows_, &phoneRows_, &addressRows_})
        for (const auto& row : *rows)
            if (row.field.get() == &field) {
                if (auto* text = textOf(row.part, row.index)) *text = field.text();
                updateDoneButton();
                return;
            }
}

bool ContactEditorViewController::hasNameOrNumber() const {
    if (hasText(contact_.familyName) || hasText(contact_.givenName) || hasText(contact_.nickname)) return true;
    return std::any_of(contact_.phones.begin(), contact_.phones.end(),
                       [](const device::PhoneEntry& phone) { return hasText(phone.number); });
}

void ContactEditorViewController::updateDoneButton() {
    if (doneButton_) doneButton_->setEnabled(hasNameOrNumber());
}

// Loads the view first so that tableView_ exists. The new identifier is one above the largest,
// e.g. 3 and 7 give 8, and an empty list gives 1. The table is reloaded, scrolled without
// animation and laid out before the new field is made first responder.
void ContactEditorViewController::addPhone() {
    if (!isViewLoaded()) view();
    std::int32_t identifier = 0;
    for (const auto& phone : contact_.phones) identifier = std::max(identifier, phone.identifier);
    contact_.phones.push_back({identifier + 1, device::ContactLabel::kMobile, ""});
    phoneRows_.push_back(makeRow(Part::Number, contact_.phones.size() - 1, device::ContactLabel::kMobile));
    tableView_->reloadData();
    const IndexPath path{kPhoneSection, static_cast<int>(phoneRows_.size()) - 1};
    tableView_->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    tableView_->layoutIfNeeded();
    phoneRows_.back().field->becomeFirstResponder();
}

// The bottom inset is how far the table reaches below the top of the keyboard. For a table ending
// at 568 and a keyboard at y 352, that is 216; a hidden keyboard gives 0. An unchanged inset only
// scrolls the edited row into view.
void ContactEditorViewController::keyboardWillChangeFrame(const fnd::Notification& notification) {
    if (!tableView_ || !tableView_->window()) return;
    const auto end = Keyboard::endFrame(notification);
    if (!end) return;
    // The keyboard's frame is the screen's; the form's bottom is the window's.
    const Rect table = tableView_->convertRectTo(tableView_->bounds(), nullptr);
    const double covered = Keyboard::isVisible() ? std::max(0.0, table.maxY() - end->y()) : 0.0;
    EdgeInsets inset = tableView_->contentInset();
    if (inset.bottom == covered) return scrollEditedFieldIntoView();
    inset.bottom = covered;
    tableView_->setContentInset(inset);
    const double most = tableView_->maxContentOffset().y;
    // A smaller inset can leave the offset past the new maximum, so it is pulled back to that
    // maximum.
    if (tableView_->contentOffset().y > most) tableView_->setContentOffset({tableView_->contentOffset().x, most}, true);
    scrollEditedFieldIntoView();
}

// Scrolls to the first row whose field is first responder, section by section. Nothing is edited
// means nothing happens.
void ContactEditorViewController::scrollEditedFieldIntoView() {
    if (!tableView_) return;
    for (int section = 0; section < kSectionCount; ++section) {
        const auto* rows = rowsOf(section);
        for (std::size_t i = 0; i < rows->size(); ++i)
            if ((*rows)[i].field->isFirstResponder()) {
                tableView_->scrollToRowAtIndexPath({section, static_cast<int>(i)}, TableViewScrollPosition::None, true);
                return;
            }
    }
}

int ContactEditorViewController::numberOfSectionsInTableView(TableView&) { return kSectionCount; }

// The phone section has one extra row for the add-phone cell.
int ContactEditorViewController::numberOfRowsInSection(TableView&, int section) {
    const auto* rows = rowsOf(section);
    if (!rows) return 0;
    return static_cast<int>(rows->size()) + (section == kPhoneSection ? 1 : 0);
}

// Hands back the row's own cell rather than a dequeued one, so every field keeps its text and its
// targets.
std::shared_ptr<TableViewCell> ContactEditorViewController::cellForRowAtIndexPath(TableView&, const IndexPath& path) {
    if (const auto* row = rowAt(path)) return row->cell;
    if (path == addPhoneIndexPath()) return addPhoneCell_;
    return nullptr;
}

// Deselects at once: a tap on the add-phone row appends a phone, and a tap on any other row
// focuses its field.
void ContactEditorViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& path) {
    tableView.deselectRowAtIndexPath(path, false);
    if (path == addPhoneIndexPath()) return addPhone();
    if (auto field = fieldAtIndexPath(path)) field->becomeFirstResponder();
}

// Ends editing, then saves a copy. Phones with empty numbers are dropped from the copy only, and
// contact_ keeps them. A contact the book already holds under its uuid is sent as an update,
// anything else as an add. On failure the delegate hears no contact and the result is false. On
// success it hears the book's stored version, or the copy when the book has none.
bool ContactEditorViewController::simulateDone() {
    if (isViewLoaded()) view()->endEditing(true);
    auto contact = contact_;
    // A number left empty is no number.
    std::erase_if(contact.phones, [](const device::PhoneEntry& phone) { return !hasText(phone.number); });
    auto book = device::AddressBook::shared();
    device::ContactSaveRequest request;
    const bool stored = !contact.uuid.empty() && book->contact(contact.uuid).has_value();
    (stored ? request.updates : request.adds).push_back(std::move(contact));
    if (!book->execute(request)) {
        fnd::AppLog::log("ContactEditor: the contact could not be saved");
        finish(std::nullopt);
        return false;
    }
    const auto& saved = stored ? request.updates.front() : request.adds.front();
    finish(book->contact(saved.uuid).value_or(saved));
    return true;
}

void ContactEditorViewController::simulateCancel() {
    if (isViewLoaded()) view()->endEditing(true);
    finish(std::nullopt);
}

void ContactEditorViewController::finish(const std::optional<device::AddressBookContact>& saved) {
    // Keeps the controller alive while the delegate runs, even if the delegate drops its last
    // reference to it.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->contactEditorDidComplete(*this, saved);
}

}  // namespace ui
