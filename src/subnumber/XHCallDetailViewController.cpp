/*
 * Shows one call-log entry held in callData as a two-section table, with a bottom bar under it.
 * Section 0 is the party row and section 1 is the call record row. Every text is read through
 * field(), and partyNumber() picks the other side's number, which is then looked up in the address
 * book. refreshEntity() runs at load and on a tap of the party row, and the bottom bar depends on
 * entity_ and isXH_. The bar is rebuilt at load, whenever the party row renders a known contact,
 * and after a save flow has marked the new contact and re-read the book.
 */
#include "subnumber/XHCallDetailViewController.h"

#include "core/JsonFields.h"
#include "core/NSDateCategory.h"
#include "core/NSDateFormatterCategory.h"
#include "core/SXAddressBookManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactSaveFlow.h"
#include "subnumber/XHContactsDetailViewController.h"

#include <cctype>
#include <climits>

namespace kvn {

namespace {

constexpr const char* kSection0 = "KStaticSection0";
constexpr const char* kSection1 = "KStaticSection1";
constexpr const char* kMissed = "未接来电";
const ui::Color kBackground = ui::Color::hex(0xE7E7E7);  // 231, 231, 231
const ui::Color kGreyText = ui::Color::gray();
constexpr double kTableBottomGap = 108;
// Bottom-bar column geometry: a 20-point icon 8 from the top, and an 11-high caption starting 5
// below the icon (y 33 to 44). Over them sits a 40 by 50 button that starts 10 left of the icon.
constexpr double kIconSize = 20, kIconTop = 8, kCaptionGap = 5, kCaptionHeight = 11;
constexpr double kButtonWidth = 40, kButtonHeight = 50, kButtonLead = 10;
// Tags let a cell's parts be found again with viewWithTag; 0 marks a label nobody looks up.
constexpr int kPartyTag = 1, kNumberTag = 2, kTimeTag = 3, kDurationTag = 4, kOutgoingTag = 5;

// Every label of the screen is built here with the system font, so only frame, size, color and tag
// vary.
std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, double size, const ui::Color& color, int tag) {
    auto label = ui::Label::create(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    label->setTag(tag);
    return label;
}

// One column of the bottom bar: icon, caption under it and a transparent button.
std::shared_ptr<ui::Button> addColumn(ui::View& bar, const char* image, const char* caption, double iconX,
                                      double captionWidth, double captionLead) {
    auto icon = ui::ImageView::create(ui::Rect::make(iconX, kIconTop, kIconSize, kIconSize));
    icon->setImage(ui::Image::named(image));
    bar.addSubview(icon);
    // The caption starts captionLead left of the icon, so it is centred under the icon when
    // captionWidth is 20 + 2 × captionLead. For example, the add column uses 100 = 20 + 2 × 40 and
    // the call column uses 40 = 20 + 2 × 10.
    auto label = makeLabel(ui::Rect::make(iconX - captionLead, kIconTop + kIconSize + kCaptionGap, captionWidth,
                                          kCaptionHeight),
                           12, kGreyText, 0);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(caption);
    bar.addSubview(label);
    // The 40-wide button starts 10 left of the 20-wide icon, so the icon sits in its middle. It is
    // added last, so it lies on top of the icon and caption and catches the touches.
    auto button = ui::Button::create(ui::ButtonType::Custom,
                                     ui::Rect::make(iconX - kButtonLead, 0, kButtonWidth, kButtonHeight));
    bar.addSubview(button);
    return button;
}

}  // namespace

std::shared_ptr<XHCallDetailViewController> XHCallDetailViewController::create() {
    return ViewController::make<XHCallDetailViewController>();
}

// ---- the entry ----

std::optional<std::string> XHCallDetailViewController::field(const char* key) const { return jsonText(callData, key); }

bool XHCallDetailViewController::isOutgoing() const {
    const auto flag = field("flag");
    // A missing flag compares unequal to both texts, so an entry without "flag" counts as
    // incoming.
    return flag == "1" || flag == "2";
}

std::string XHCallDetailViewController::partyNumber() const {
    return field(isOutgoing() ? "bmdn" : "amdn").value_or("");
}

void XHCallDetailViewController::refreshEntity() {
    // Only a found contact replaces entity_, so once a contact has been found it stays set even if
    // a later lookup finds nothing.
    if (auto found = SXAddressBookManager::manager().contactWithPhone(partyNumber())) entity_ = std::move(found);
}

std::string XHCallDetailViewController::getTimeDescription(const std::optional<std::string>& text) {
    // A missing field and a text the default formatter cannot read both give "", so the record row
    // shows an empty time.
    if (!text) return "";
    const auto date = NSDateFormatterCategory::defaultDateFormatter().date(*text);
    if (!date) return "";
    const std::string time = NSDateFormatterCategory::dateFormatterWithFormat("HH:mm").string(*date);
    // Today and yesterday keep only the clock. For example, a call today at 09:05 gives "今天
    // 09:05", while older calls get the full date.
    if (NSDateCategory::isToday(*date)) return "今天 " + time;
    if (NSDateCategory::isYesterday(*date)) return "昨天 " + time;
    return NSDateFormatterCategory::dateFormatterWithFormat("yyyy-MM-dd HH:mm").string(*date);
}

// Reads like strtoll: leading spaces are skipped, one sign is allowed, and digits stop at the
// first non-digit. So " 75s" gives 75, "-3" gives -3 (shown as 0 seconds by timeFormatted), and
// "abc" or "" gives 0.
long long XHCallDetailViewController::durationSeconds(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) negative = (*text)[i++] == '-';
    long long value = 0;
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
        const int digit = (*text)[i] - '0';
        // value × 10 + digit exceeds LLONG_MAX exactly when value > (LLONG_MAX − digit) / 10, so
        // the check runs before the multiply can overflow.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;  // saturates
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string XHCallDetailViewController::timeFormatted(long long seconds) {
    const long long s = seconds < 0 ? 0 : seconds;
    // m drops whole hours through % 60, but h is never wrapped. So 90000 seconds gives h = 25 and
    // prints "25时00分".
    const long long h = s / 3600, m = (s / 60) % 60, r = s % 60;
    // Zero and negative inputs land here unpadded, as "0秒".
    if (s <= 59) return fnd::format("%lld秒", s);
    // A remainder of seconds selects the long forms. 7260 seconds has r = 0, so it falls through
    // to "02时01分", while 7265 gives "02小时01分钟05秒".
    if (r != 0) {
        if (s < 3600) return fnd::format("%02lld分钟%02lld秒", m, r);
        return fnd::format("%02lld小时%02lld分钟%02lld秒", h, m, r);
    }
    if (s < 3600) return fnd::format("%02lld分钟", m);
    return fnd::format("%02lld时%02lld分", h, m);
}

// ---- the screen ----

void XHCallDetailViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(kBackground);
    createNavigationBarWithTitle(kTitle, true);
    const auto bounds = view()->bounds();
    // The table starts under the navigation bar and leaves 108 points at the bottom for the bar.
    detailTable_ = ui::TableView::create(
        ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kTableBottomGap));
    detailTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    detailTable_->setBackgroundColor(ui::Color::clear());
    // shared_from_this needs the controller to be owned by a shared_ptr, as create() makes it. The
    // table, owned through detailTable_, only gets weak references back, so the two don't keep
    // each other alive.
    auto self = std::static_pointer_cast<XHCallDetailViewController>(shared_from_this());
    detailTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    detailTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    view()->addSubview(detailTable_);
    // entity_ must be looked up before the bar is built, because buildBottomBar shows the add
    // column only when there is no entity.
    refreshEntity();
    buildBottomBar();
}

void XHCallDetailViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Reloading on each appearance makes the party row ask the address book again, so a name saved
    // elsewhere shows up on return.
    if (detailTable_) detailTable_->reloadData();
}

void XHCallDetailViewController::buildBottomBar() {
    // A rebuild first takes the old bar off the view, so repeated rebuilds never stack bars.
    if (bottomBar_) bottomBar_->removeFromSuperview();
    const auto bounds = view()->bounds();
    const double width = bounds.width();
    bottomBar_ = ui::View::create(ui::Rect::make(0, bounds.height() - kBottomBarHeight, width, kBottomBarHeight));
    bottomBar_->setBackgroundColor(ui::Color::white());
    std::weak_ptr<XHCallDetailViewController> weak =
        std::static_pointer_cast<XHCallDetailViewController>(shared_from_this());

    // Cleared up front so addButton() reads empty whenever the add column is left out.
    addButton_.reset();
    // Alone, the call icon is centred: on a 320-wide view it sits at x 150. With the add column,
    // half is 160, the add icon sits at 70 and the call icon at 230.
    double callX = (width - kIconSize) / 2;
    if (!entity_ && !isXH_) {
        const double half = width / 2;
        addButton_ = addColumn(*bottomBar_, "添加联系人", "添加联系人", (half - kIconSize) / 2, 100, 40);
        addButton_->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->addContact();
            },
            ui::ControlEventTouchUpInside);
        callX = half + (half - kIconSize) / 2;
    }
    callButton_ = addColumn(*bottomBar_, "通话", "呼叫", callX, 40, 10);
    callButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->callNumber();
        },
        ui::ControlEventTouchUpInside);
    view()->addSubview(bottomBar_);
}

void XHCallDetailViewController::callNumber() {
    // Without a call-log object there is no party to call.
    if (!callData.is_object()) return;
    ComponentCall::sharedComponent().startCall(partyNumber());
    // Calling a known contact through the sub-number also marks that contact by its record
    // identifier.
    if (entity_) XHContactManager::shareInstance().addXHContact(entity_->recordID);
}

void XHCallDetailViewController::addContact() {
    auto self = std::static_pointer_cast<XHCallDetailViewController>(shared_from_this());
    // Button index 0 is "新建联系人" and 1 is "添加到现有联系人"; clickedButtonAtIndex maps them in that order.
    auto sheet = ui::ActionSheet::create("", std::weak_ptr<ui::ActionSheetDelegate>(self), std::string("取消"),
                                         std::nullopt, {"新建联系人", "添加到现有联系人"});
    sheet->showInView(view());
}

void XHCallDetailViewController::clickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    const std::string party = partyNumber();
    // With no party number, neither save path starts.
    if (party.empty()) return;
    if (buttonIndex == 0)
        makeSaveFlow()->addNewPersonWithText(party);
    else if (buttonIndex == 1)
        makeSaveFlow()->saveExistContact(party);
}

// A saved contact is marked twice (the second answer is the flag), the address book
// read again off the main thread, then the table and the bottom bar rebuilt.
std::shared_ptr<XHContactSaveFlow> XHCallDetailViewController::makeSaveFlow() {
    std::weak_ptr<XHCallDetailViewController> weak =
        std::static_pointer_cast<XHCallDetailViewController>(shared_from_this());
    // The flow is kept in saveFlow_ so it outlives this call; each new save replaces the previous
    // flow.
    saveFlow_ = XHContactSaveFlow::create(weak, [weak](const std::string& identifier) {
        auto self = weak.lock();
        if (!self) return;
        auto& manager = XHContactManager::shareInstance();
        manager.addXHContact(identifier);
        // Once isXH_ is true, the rebuilt bar leaves out the add column.
        self->isXH_ = manager.addXHContact(identifier);
        fnd::dispatch::global([weak] {
            SXAddressBookManager::manager().getPersonInfoArray();
            fnd::dispatch::main([weak] {
                auto self = weak.lock();
                // The screen may be gone, or never loaded, by the time the re-read returns.
                if (!self || !self->detailTable_) return;
                self->detailTable_->reloadData();
                self->buildBottomBar();
            });
        });
    });
    return saveFlow_;
}

// ---- table ----

int XHCallDetailViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int XHCallDetailViewController::numberOfRowsInSection(ui::TableView&, int) { return 1; }

double XHCallDetailViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Section 0 is the 96-high party row; every other section gets the 41-high record row.
    return indexPath.section == 0 ? kContactRowHeight : kRecordRowHeight;
}

double XHCallDetailViewController::heightForHeaderInSection(ui::TableView&, int section) {
    // Only the record section gets a header; section 0 returns 0 and no view.
    return section == 1 ? kRecordHeaderHeight : 0;
}

std::shared_ptr<ui::View> XHCallDetailViewController::viewForHeaderInSection(ui::TableView& tableView, int section) {
    if (section != 1) return nullptr;
    auto header = ui::View::create(ui::Rect::make(0, 0, tableView.bounds().width(), kRecordHeaderHeight));
    header->setBackgroundColor(kBackground);
    // The caption runs from y 25 to 42 inside the 52-high header.
    auto title = makeLabel(ui::Rect::make(16, 25, 100, 17), 16, kGreyText, 0);
    title->setText("通话记录");
    header->addSubview(title);
    return header;
}

std::shared_ptr<ui::TableViewCell> XHCallDetailViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    const bool contactRow = indexPath.section == 0;
    const char* identifier = contactRow ? kSection0 : kSection1;
    // Separate identifiers keep party cells and record cells in different reuse pools.
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, identifier);
    cell->setBackgroundColor(ui::Color::white());
    auto content = cell->contentView();
    // The subviews list is copied first because each removal changes the live list. Clearing it
    // keeps a reused cell from stacking old labels under the new ones.
    for (const auto& old : std::vector<std::shared_ptr<ui::View>>(content->subviews())) old->removeFromSuperview();
    const std::string party = partyNumber();

    if (contactRow) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        auto head = ui::ImageView::create(ui::Rect::make(15, 20, 56, 56));
        head->setImage(ui::Image::named("联系人-大"));
        content->addSubview(head);
        auto name = makeLabel(ui::Rect::make(86, 28, 120, 20), 16, ui::Color::black(), kPartyTag);
        auto number = makeLabel(ui::Rect::make(86, 52, 120, 12), 14, kGreyText, kNumberTag);
        content->addSubview(name);
        content->addSubview(number);
        number->setText(party);
        // A known number shows the contact's name over the number; otherwise the number fills both
        // lines.
        if (auto contact = SXAddressBookManager::manager().contactWithPhone(party)) {
            name->setText(contact->displayName());
            buildBottomBar();
        } else {
            name->setText(party);
        }
        return cell;
    }

    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Only outgoing calls (flag "1" or "2") get the arrow image.
    if (isOutgoing()) {
        auto outgoing = ui::ImageView::create(ui::Rect::make(15, 13, 14, 15));
        outgoing->setImage(ui::Image::named("打出去电话"));
        outgoing->setTag(kOutgoingTag);
        content->addSubview(outgoing);
    }
    auto time = makeLabel(ui::Rect::make(53, 13, 150, 15), 11, kGreyText, kTimeTag);
    time->setText(getTimeDescription(field("start_time")));
    content->addSubview(time);
    const double width = tableView.bounds().width();
    // Flag "3" swaps the duration for a red "未接来电".
    const bool missed = field("flag") == "3";
    // The right-aligned duration label ends 15 points from the table's right edge.
    auto duration = makeLabel(ui::Rect::make(width - 155, 13, 140, 15), 11,
                              missed ? ui::Color::red() : ui::Color::black(), kDurationTag);
    duration->setTextAlignment(ui::TextAlignment::Right);
    duration->setText(missed ? kMissed : timeFormatted(durationSeconds(field("duration"))));
    content->addSubview(duration);
    return cell;
}

void XHCallDetailViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Only the party row leads anywhere; record rows are never selectable.
    if (indexPath.section != 0) return;
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Looking the party up again lets a contact saved since load open as a known contact.
    refreshEntity();
    if (entity_)
        pushViewController(XHContactsDetailViewController::createSystemContactsDetailViewController(*entity_));
    else
        pushViewController(XHContactsDetailViewController::createUnknowContactsDetailViewController(partyNumber()));
}

}  // namespace kvn
