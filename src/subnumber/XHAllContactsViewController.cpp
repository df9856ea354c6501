#include "subnumber/XHAllContactsViewController.h"

#include "core/SXAddressBookManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "subnumber/ContactsPreload.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactRows.h"
#include "subnumber/XHContactsDetailViewController.h"

#include <atomic>
#include <cstdint>

namespace kvn {

namespace {

const ui::Color kScreenGrey = ui::Color::hex(0xECECEC);
const ui::Color kListGrey = ui::Color::hex(0xE7E7E7);
const ui::Color kNameColor = ui::Color::hex(0x333333);
constexpr const char* kListCell = "XHAllContactCell";
constexpr double kNameX = 15, kNameY = 15, kNameWidth = 100, kNameHeight = 20;

std::atomic<int>& inFlight() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

std::shared_ptr<XHAllContactsViewController> XHAllContactsViewController::create() {
    return ViewController::make<XHAllContactsViewController>();
}

int XHAllContactsViewController::rereadsInFlight() { return inFlight().load(); }

XHAllContactsViewController::PersonList XHAllContactsViewController::allContactsArray() const {
    return SXAddressBookManager::manager().allContacts();
}

void XHAllContactsViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    searchDataSource_.clear();
    createNavigationBarWithTitle(kTitle, true);
    view()->setBackgroundColor(kScreenGrey);
    makeStatusView();
    makeNoSearchLabel();
    makeSearchBar();

    const auto bounds = ui::Screen::main().size();
    const double top = kBarHeight + kSearchBarHeight;
    auto table = ui::TableView::create(ui::Rect::make(0, top, bounds.width, bounds.height - top), ui::TableViewStyle::Plain);
    table->setBackgroundColor(kListGrey);
    table->setSectionIndexColor(kNameColor);
    table->setSectionIndexBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<XHAllContactsViewController>(shared_from_this());
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    view()->addSubview(table);
    allContactsTable_ = table;
}

void XHAllContactsViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    observeResignKeyboard();
    buildSections(true);
}

// Sorting a large book takes longer than a frame, so the sections are built on the global
// queue and the table shows them on a later turn of the main loop. Only the latest
// appearance's sections are taken. The contacts are the facade's cache as it is now; when
// there is none yet (the screen opened as the sub-number mode starts), the book is read on
// the worker too, or the mode's own reading under way is taken, never read on the main
// thread during the push. The first appearance over the mode's reading takes the sections
// the mode built from it.
void XHAllContactsViewController::setContactsAndIndexArray() {
    buildSections(false);
}

void XHAllContactsViewController::buildSections(bool thenReread) {
    const std::uint64_t generation = ++sectionsGeneration_;
    ++inFlight();
    std::weak_ptr<XHAllContactsViewController> weak =
        std::static_pointer_cast<XHAllContactsViewController>(shared_from_this());
    auto pending = std::make_shared<fnd::PendingWork>();
    fnd::dispatch::global([weak, generation, pending, thenReread] {
        bool readNow = false;
        const auto contacts = ContactsPreload::contacts(&readNow);
        // A reading made for these sections (or under way as they began) is the book as
        // it is now: reading it again would only repeat it.
        const bool reread = thenReread && !readNow;
        auto preloaded = ContactsPreload::takeSections(contacts);
        auto sections = preloaded ? std::move(*preloaded)
                                  : ChineseString::LetterSortArray({contacts.begin(), contacts.end()});
        auto titles = ChineseString::titlesOf(sections);
        fnd::dispatch::main([weak, generation, pending, reread, sections = std::move(sections),
                             titles = std::move(titles)]() mutable {
            --inFlight();
            if (auto self = weak.lock(); self && generation == self->sectionsGeneration_) {
                self->indexArray_ = std::move(titles);
                self->allContactsSortArray_ = std::move(sections);
                if (self->allContactsTable_) self->allContactsTable_->reloadData();
            }
            // The re-read comes after the contacts these sections show were taken and after
            // they are shown: it takes the processor from neither.
            if (reread) rereadAddressBook(weak);
        });
    });
}

// The facade swaps its cache whole on the global queue; the main queue only reloads, so
// the sections stay as this appearance built them while the search sees the new cache.
void XHAllContactsViewController::rereadAddressBook(std::weak_ptr<XHAllContactsViewController> weak) {
    ++inFlight();
    fnd::dispatch::global([weak = std::move(weak)] {
        SXAddressBookManager::manager().getPersonInfoArray();
        fnd::dispatch::main([weak] {
            --inFlight();
            auto self = weak.lock();
            if (self && self->allContactsTable_) self->allContactsTable_->reloadData();
        });
    });
}

// ---- search ----

void XHAllContactsViewController::customSearchBarCancelButtonClicked(XSWCustomSearchBar&) {
    isSearching_ = false;
    if (allContactsTable_) allContactsTable_->setHidden(false);
    switchTableViewType();
}

void XHAllContactsViewController::searchContact(const std::string& key) {
    const bool found = findContacts(key);
    noSearchLbl_->setHidden(found);
    allContactsTable_->setHidden(!found);
    allContactsTable_->reloadData();
}

// ---- table ----

int XHAllContactsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isSearching_ ? 1 : static_cast<int>(indexArray_.size());
}

int XHAllContactsViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (isSearching_) return static_cast<int>(searchDataSource_.size());
    if (section < 0 || static_cast<std::size_t>(section) >= allContactsSortArray_.size()) return 0;
    return static_cast<int>(allContactsSortArray_[static_cast<std::size_t>(section)].size());
}

std::vector<std::string> XHAllContactsViewController::sectionIndexTitlesForTableView(ui::TableView&) {
    if (isSearching_) return {};
    return indexArray_;
}

int XHAllContactsViewController::sectionForSectionIndexTitle(ui::TableView&, const std::string& title, int index) {
    for (std::size_t i = 0; i < indexArray_.size(); ++i)
        if (indexArray_[i] == title) return static_cast<int>(i);
    return index;
}

double XHAllContactsViewController::heightForHeaderInSection(ui::TableView&, int) {
    return isSearching_ ? 0 : kSectionHeaderHeight;
}

std::shared_ptr<ui::View> XHAllContactsViewController::viewForHeaderInSection(ui::TableView&, int section) {
    if (isSearching_ || section < 0 || static_cast<std::size_t>(section) >= indexArray_.size()) return nullptr;
    const double width = ui::Screen::main().size().width;
    // The label's frame is where it starts; the header takes the table's height and the
    // label follows it, keeping its top.
    auto header = ui::View::create(ui::Rect::make(0, 0, width, 2 + 25 + 2));
    header->setBackgroundColor(kScreenGrey);
    auto label = ui::Label::create(ui::Rect::make(15, 2, width - 15, 25));
    label->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
    label->setText(indexArray_[static_cast<std::size_t>(section)]);
    label->setTextColor(ui::Color::black());
    label->setFont(ui::Font::system(16));
    label->setTag(XHContactRows::kNameTag);
    header->addSubview(label);
    return header;
}

std::shared_ptr<ui::TableViewCell> XHAllContactsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      const ui::IndexPath& indexPath) {
    auto person = getSXPersonInfoEntity(indexPath);
    if (isSearching_) return XHContactRows::searchCell(tableView, person, searchKey(), false);

    auto cell = tableView.dequeueReusableCellWithIdentifier(kListCell);
    if (!cell) {
        const double width = ui::Screen::main().size().width;
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kListCell);
        auto name = ui::Label::create(ui::Rect::make(kNameX, kNameY, kNameWidth, kNameHeight));
        name->setTag(XHContactRows::kNameTag);
        name->setFont(ui::Font::system(XHContactRows::sized(14, 13)));
        name->setTextColor(kNameColor);
        name->setAdjustsFontSizeToFitWidth(true);
        cell->contentView()->addSubview(name);
        auto badge = XHContactRows::makeBadge(11);
        badge->setFrame(ui::Rect::make(kNameX + kNameWidth + XHContactRows::kBadgeGap,
                                       (XHContactRows::kListRowHeight - XHContactRows::kBadgeHeight) / 2,
                                       XHContactRows::kBadgeWidth, XHContactRows::kBadgeHeight));
        cell->contentView()->addSubview(badge);
        cell->contentView()->addSubview(
            XHContactRows::makeLine(ui::Rect::make(15, XHContactRows::kListRowHeight - 0.5, width - 15, 0.5)));
    }
    auto content = cell->contentView();
    std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(XHContactRows::kNameTag))
        ->setText(person ? person->displayName() : std::string());
    content->viewWithTag(XHContactRows::kBadgeTag)
        ->setHidden(!(person && XHContactManager::shareInstance().isXHContact(person->recordID)));
    return cell;
}

std::shared_ptr<SXPersonInfoEntity> XHAllContactsViewController::getSXPersonInfoEntity(
    const ui::IndexPath& indexPath) const {
    if (indexPath.row < 0 || indexPath.section < 0) return nullptr;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (isSearching_) return searchResultAt(indexPath.row);
    const auto section = static_cast<std::size_t>(indexPath.section);
    if (section >= allContactsSortArray_.size() || row >= allContactsSortArray_[section].size()) return nullptr;
    const auto* person = std::get_if<std::shared_ptr<SXPersonInfoEntity>>(&allContactsSortArray_[section][row].object);
    return person ? *person : nullptr;
}

void XHAllContactsViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto keep = shared_from_this();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (auto person = getSXPersonInfoEntity(indexPath))
        pushViewController(XHContactsDetailViewController::createSystemContactsDetailViewController(*person));
}

}  // namespace kvn
