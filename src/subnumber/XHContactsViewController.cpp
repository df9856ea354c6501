/*
 * Runs the sub-number contacts tab. On each appearance it reloads the stored sub-number contacts
 * from XHContactManager, sorts a copy into sortArray_ with ChineseString, and shows either the
 * list (table plus search bar) or the grey empty view with three hints. The table, the grey view
 * and the "+" button are each built only once, and later calls only hide or show them. Outside
 * search, rows are counted from contactsFmdbArray_ and resolved from sortArray_. During search,
 * both come from the inherited search results. The "+" button presents a contact editor, and when
 * it completes, the saved contact is stored as a sub-number contact and the table is reloaded.
 */
#include "subnumber/XHContactsViewController.h"

#include "core/SXAddressBookManager.h"
#include "platform/device/SystemVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactRows.h"
#include "subnumber/XHContactsDetailViewController.h"

#include <cmath>

namespace kvn {

namespace {

const ui::Color kListGrey = ui::Color::hex(0xE7E7E7);
const ui::Color kHintGrey = ui::Color::hex(0x666666);
const ui::Color kNameColor = ui::Color::hex(0x333333);
constexpr const char* kListCell = "XHContactCell";
constexpr const char* kPhoneBookImage = "电话簿";
constexpr const char* kAddImage = "+";

// The screen size is read again at every call, so layouts always use the current main screen.
double screenWidth() { return ui::Screen::main().size().width; }
double screenHeight() { return ui::Screen::main().size().height; }

// The label height is the font size times 1.3, rounded up. For example, font 18 gives ceil(23.4) =
// 24 points.
std::shared_ptr<ui::Label> centredLabel(const std::string& text, double fontSize, double top, double width) {
    auto label = ui::Label::create(ui::Rect::make(0, top, width, std::ceil(fontSize * 1.3)));
    label->setText(text);
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(kHintGrey);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

std::shared_ptr<XHContactsViewController> XHContactsViewController::create() {
    return ViewController::make<XHContactsViewController>();
}

// ---- set-up ----

void XHContactsViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // Starts with no inherited search results, so the first draw cannot show rows from an earlier
    // search.
    searchDataSource_.clear();
    setNavigationBar();
    createLeftBackBtn();
    view()->setBackgroundColor(kListGrey);
    // At load, the stored list picks between the list and the empty view once; viewWillAppear
    // repeats this choice with a fresh read.
    readContacts();
    if (!contactsFmdbArray_.empty())
        initListContacts();
    else
        initNullContactsView();
}

void XHContactsViewController::viewWillAppear(bool animated) {
    // Cleared at every appearance, so viewWillDisappear acts on this flag only for the
    // disappearance that AddPeople causes.
    viewDisappearFromAddPeople_ = false;
    MySuperViewController::viewWillAppear(animated);
    observeResignKeyboard();
    readContacts();
    if (!contactsFmdbArray_.empty())
        showList();
    else
        showEmpty();
}

void XHContactsViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    // Only a disappearance caused by "+" on system 9 or later makes the navigation bar visible
    // again, without animation.
    if (!viewDisappearFromAddPeople_) return;
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void XHContactsViewController::readContacts() {
    // Both arrays are rebuilt from the same read, which keeps the row count (contactsFmdbArray_)
    // and the sorted rows (sortArray_) drawn from one list.
    contactsFmdbArray_ = XHContactManager::shareInstance().loadAllXHContacts();
    std::vector<ChineseString::Item> items(contactsFmdbArray_.begin(), contactsFmdbArray_.end());
    sortArray_ = ChineseString::SortArray(items);
}

void XHContactsViewController::showList() {
    // Builds whatever is missing, unhides the table and search bar, hides the grey view if it
    // exists, and then reloads.
    initListContacts();
    contactTable_->setHidden(false);
    searchBar_->setHidden(false);
    if (grayView_) grayView_->setHidden(true);
    contactTable_->reloadData();
}

void XHContactsViewController::showEmpty() {
    initNullContactsView();
    // The table and search bar may never have been built if the list was empty at load, so both
    // are null-checked.
    if (contactTable_) contactTable_->setHidden(true);
    if (searchBar_) searchBar_->setHidden(true);
}

void XHContactsViewController::setNavigationBar() {
    createNavigationBarWithTitle(kTitle, false, std::string(kPhoneBookImage));
    reCreateNavBarView();
}

void XHContactsViewController::reCreateNavBarView() {
    // Returns early if the button already exists, so repeated calls never add a second "+" to the
    // bar.
    if (addButton_) return;
    auto button = ui::Button::create(ui::ButtonType::Custom,
                                     ui::Rect::make(screenWidth() - XHContactRows::sized(90, 80), 22, 42, 40));
    button->setImage(ui::Image::named(kAddImage));
    // The button's action holds only a weak reference, so it cannot keep the controller alive
    // after the controller is popped.
    std::weak_ptr<XHContactsViewController> weak = std::static_pointer_cast<XHContactsViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->AddPeople();
        },
        ui::ControlEventTouchUpInside);
    navBarView()->addSubview(button);
    addButton_ = button;
}

void XHContactsViewController::createLeftBackBtn() { MySuperViewController::createLeftBackBtn(); }

void XHContactsViewController::leftBarButtonItemClick(ui::Button&) { leftBBIItemClick(); }

void XHContactsViewController::leftBBIItemClick() {
    // Holds a strong reference for the length of the pop, in case the navigation stack held the
    // last one.
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewController(true);
}

void XHContactsViewController::rightBarButtonItemClick(ui::Button&) { showContactView(); }

void XHContactsViewController::showContactView() { pushViewController(XHAllContactsViewController::create()); }

void XHContactsViewController::initListContacts() {
    const double width = screenWidth();
    makeStatusView();
    makeSearchBar();
    if (!contactTable_) {
        // The table sits below the bar and the search bar, and its height leaves the 49-point tab
        // bar uncovered.
        auto table = ui::TableView::create(
            ui::Rect::make(0, kBarHeight + kSearchBarHeight, width,
                           screenHeight() - kBarHeight - kSearchBarHeight - kTabBarHeight),
            ui::TableViewStyle::Plain);
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setBackgroundColor(kListGrey);
        auto self = std::static_pointer_cast<XHContactsViewController>(shared_from_this());
        // The data source and delegate are given as weak pointers, so the table never owns this
        // controller.
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        view()->addSubview(table);
        contactTable_ = table;
    }
}

void XHContactsViewController::initNullContactsView() {
    if (!grayView_) {
        const double width = screenWidth();
        grayView_ = ui::View::create(ui::Rect::make(0, kBarHeight, width, screenHeight() - kBarHeight));
        grayView_->setBackgroundColor(kListGrey);
        // The hints are stacked top to bottom. The second starts sized(42, 39) below the top of
        // the first, and the third starts 17 points below the top of the second.
        auto first = centredLabel("暂无小号联系人", XHContactRows::sized(18, 17), XHContactRows::sized(287, 188), width);
        auto second = centredLabel("可在右上角手动添加小号联系人", XHContactRows::sized(13, 12),
                                   first->frame().y() + XHContactRows::sized(42, 39), width);
        auto third = centredLabel("或在全部联系人中收藏/直接呼出", XHContactRows::sized(13, 12),
                                  second->frame().y() + 17, width);
        for (const auto& label : {first, second, third}) grayView_->addSubview(label);
        view()->addSubview(grayView_);
    }
    // The grey view is shown on every call, whether it was just built or already existed.
    grayView_->setHidden(false);
}

// ---- search ----

void XHContactsViewController::customSearchBarCancelButtonClicked(XSWCustomSearchBar&) {
    isSearching_ = false;
    // Leaves search mode, and the inherited switchTableViewType then redraws the table for the
    // stored list.
    switchTableViewType();
}

void XHContactsViewController::searchContact(const std::string& key) {
    // The no-result label is shown only when nothing matches. The table is reloaded in both cases.
    if (!findContacts(key)) {
        makeNoSearchLabel();
        noSearchLbl_->setHidden(false);
    }
    if (contactTable_) contactTable_->reloadData();
}

// ---- adding a contact ----

void XHContactsViewController::AddPeople() {
    // Set only from system 9, so only there does the editor's disappearance make the navigation
    // bar visible again.
    if (device::SystemVersion::floatValue() >= 9.0) viewDisappearFromAddPeople_ = true;
    // Opens on an empty contact. editor_ is weak, so contactEditor() returns it only while the
    // presented stack still holds it.
    auto editor = ui::ContactEditorViewController::create(device::AddressBookContact{});
    editor->setDelegate(std::static_pointer_cast<XHContactsViewController>(shared_from_this()));
    editor_ = editor;
    presentViewController(ui::NavigationController::create(editor), true);
}

void XHContactsViewController::contactEditorDidComplete(ui::ContactEditorViewController& editor,
                                                        const std::optional<device::AddressBookContact>& saved) {
    auto keep = shared_from_this();
    const bool before9 = device::SystemVersion::floatValue() < 9.0;
    if (!before9) viewDisappearFromAddPeople_ = false;
    if (saved)
        XHContactManager::shareInstance().addXHContact(before9 ? std::to_string(saved->recordId) : saved->uuid);
    // Before 9, a cancel leaves the table as it is. From 9, the table reloads even on cancel.
    if ((saved || !before9) && contactTable_) contactTable_->reloadData();
    editor.dismissViewController(true);
    editor_.reset();
}

// ---- table ----

int XHContactsViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The row count follows the mode: search results while searching, otherwise the stored contact
    // list.
    return static_cast<int>(isSearching_ ? searchDataSource_.size() : contactsFmdbArray_.size());
}

std::shared_ptr<ui::TableViewCell> XHContactsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    auto person = getSXPersonInfoEntity(indexPath);
    // Search rows are fully built by XHContactRows, which receives the current search key.
    if (isSearching_) return XHContactRows::searchCell(tableView, person, searchKey(), true);

    auto cell = tableView.dequeueReusableCellWithIdentifier(kListCell);
    // Only a new cell gets its name label and bottom line. A reused cell already has them, and its
    // label is found again by kNameTag.
    if (!cell) {
        const double width = screenWidth();
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kListCell);
        auto name = ui::Label::create(ui::Rect::make(15, 12, width - 30, 20));
        name->setTag(XHContactRows::kNameTag);
        name->setFont(ui::Font::system(XHContactRows::sized(14, 13)));
        name->setTextColor(kNameColor);
        cell->contentView()->addSubview(name);
        cell->contentView()->addSubview(
            XHContactRows::makeLine(ui::Rect::make(15, XHContactRows::kListRowHeight - 0.5, width - 15, 0.5)));
    }
    auto name = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(XHContactRows::kNameTag));
    // A row that does not resolve to a person shows an empty name.
    name->setText(person ? person->displayName() : std::string());
    return cell;
}

std::shared_ptr<SXPersonInfoEntity> XHContactsViewController::getSXPersonInfoEntity(
    const ui::IndexPath& indexPath) const {
    // Negative rows give null. While searching, the row goes to searchResultAt before any size
    // check against sortArray_.
    if (indexPath.row < 0) return nullptr;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (isSearching_) return searchResultAt(indexPath.row);
    if (row >= sortArray_.size()) return nullptr;
    // Only a sort entry that holds a person yields one; any other kind of object gives null.
    const auto* person = std::get_if<std::shared_ptr<SXPersonInfoEntity>>(&sortArray_[row].object);
    return person ? *person : nullptr;
}

void XHContactsViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto keep = shared_from_this();
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A row with no resolvable person pushes nothing, but the search bar is still focused below.
    if (auto person = getSXPersonInfoEntity(indexPath))
        pushViewController(XHContactsDetailViewController::createSystemContactsDetailViewController(*person));
    // On purpose: the field takes the focus while the detail screen is pushed.
    if (searchBar_) searchBar_->becomeFirstResponder();
}

}  // namespace kvn
