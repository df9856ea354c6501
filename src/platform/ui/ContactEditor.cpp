#include "platform/ui/ContactEditor.h"

#include "platform/foundation/AppLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

namespace {

constexpr const char* kTitle = "新建联系人";
constexpr const char* kCellIdentifier = "ContactEditorCell";
const Color kTint = Color::hex(0x1C86FB);

enum Section { kNames, kPhones, kAddresses, kSectionCount };

std::string addressText(const device::PostalAddress& address) {
    std::string text;
    for (const auto* part : {&address.street, &address.city, &address.state, &address.postalCode}) {
        if (part->empty()) continue;
        if (!text.empty()) text += " ";
        text += *part;
    }
    return text;
}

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
    std::weak_ptr<ContactEditorViewController> weak =
        std::static_pointer_cast<ContactEditorViewController>(shared_from_this());
    auto cancel = Button::create(ButtonType::Custom, Rect::make(6, 20, 60, 44));
    cancel->setTitle("取消");
    cancel->setTitleColor(kTint);
    cancel->setFont(Font::system(17));
    cancel->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->simulateCancel();
        },
        ControlEventTouchUpInside);
    bar->addSubview(cancel);
    auto done = Button::create(ButtonType::Custom, Rect::make(screen.width - 66, 20, 60, 44));
    done->setTitle("完成");
    done->setTitleColor(kTint);
    done->setFont(Font::boldSystem(17));
    done->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->simulateDone();
        },
        ControlEventTouchUpInside);
    bar->addSubview(done);
    auto line = View::create(Rect::make(0, kBarHeight - 0.5, screen.width, 0.5));
    line->setBackgroundColor(Color::hex(0xC8C7CC));
    bar->addSubview(line);

    tableView_ = TableView::create(Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
    tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(
        std::static_pointer_cast<ContactEditorViewController>(shared_from_this())));
    root->addSubview(tableView_);
    root->addSubview(bar);
    setView(root);
}

int ContactEditorViewController::numberOfSectionsInTableView(TableView&) { return kSectionCount; }

int ContactEditorViewController::numberOfRowsInSection(TableView&, int section) {
    switch (section) {
    case kNames: return 3;
    case kPhones: return static_cast<int>(contact_.phones.size());
    case kAddresses: return static_cast<int>(contact_.addresses.size());
    default: return 0;
    }
}

std::shared_ptr<TableViewCell> ContactEditorViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                                  const IndexPath& path) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Value2, kCellIdentifier);
    const auto row = static_cast<std::size_t>(path.row);
    std::string label, value;
    if (path.section == kNames) {
        static const char* const names[] = {"姓氏", "名字", "昵称"};
        const std::string* values[] = {&contact_.familyName, &contact_.givenName, &contact_.nickname};
        label = names[row];
        value = *values[row];
    } else if (path.section == kPhones) {
        label = contact_.phones.at(row).label;
        value = contact_.phones.at(row).number;
    } else {
        label = contact_.addresses.at(row).label;
        value = addressText(contact_.addresses.at(row));
    }
    cell->textLabel()->setText(label);
    cell->textLabel()->setTextColor(kTint);
    if (auto detail = cell->detailTextLabel()) detail->setText(value);
    return cell;
}

bool ContactEditorViewController::simulateDone() {
    auto book = device::AddressBook::shared();
    device::ContactSaveRequest request;
    const bool stored = !contact_.uuid.empty() && book->contact(contact_.uuid).has_value();
    (stored ? request.updates : request.adds).push_back(contact_);
    if (!book->execute(request)) {
        fnd::AppLog::log("ContactEditor: the contact could not be saved");
        finish(std::nullopt);
        return false;
    }
    const auto& saved = stored ? request.updates.front() : request.adds.front();
    finish(book->contact(saved.uuid).value_or(saved));
    return true;
}

void ContactEditorViewController::simulateCancel() { finish(std::nullopt); }

void ContactEditorViewController::finish(const std::optional<device::AddressBookContact>& saved) {
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->contactEditorDidComplete(*this, saved);
}

}  // namespace ui
