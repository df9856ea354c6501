// The sub-number contacts tab and the all-contacts screen: their faces, name order and
// sections, the index bar, badges that follow marks, the search over the whole address
// book, the "resignKeyboard" reset after the detail screen, and "+".

#include "shell/RoutingFixture.h"

#include "AddressBookSeed.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "subnumber/ContactsPreload.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactRows.h"
#include "subnumber/XHContactsDetailViewController.h"
#include "subnumber/XHContactsViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using kvn::XHAllContactsViewController;
using kvn::XHContactRows;
using kvn::XHContactsDetailViewController;
using kvn::XHContactsViewController;
using Texts = std::vector<std::string>;

class ContactScreensTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        setSetting("SystemVersion", "10.3");
        kvn::SXAddressBookManager::manager().reset();
        ui::ClassRegistry::shared().registerViewController<XHContactsViewController>(XHContactsViewController::kClassName);
        login(true);
    }
    void TearDown() override {
        // An all-contacts screen's re-read may still be on its way back.
        rereadsDone();
        device::AddressBook::setShared(nullptr);
        kvn::SXAddressBookManager::manager().reset();
        RoutingFixture::TearDown();
    }
    static std::string storeContact(const std::string& family, const std::string& given,
                                    const std::vector<std::string>& numbers, bool refresh = true) {
        return kvntest::storeAddressBookContact(family, given, numbers, refresh);
    }
    // Every all-contacts screen's background re-read is back on the main queue.
    static bool rereadsDone() {
        return kvntest::VirtualClock::runUntil([] { return XHAllContactsViewController::rereadsInFlight() == 0; });
    }
    static void mark(const std::string& id) { kvn::XHContactManager::shareInstance().addXHContact(id); }

    // The sub-number mode pushed on its contacts tab.
    std::shared_ptr<XHContactsViewController> openContactsTab() {
        mode = kvn::TSVRootViewController::create(kvn::RootTypeSubNumber, 1);
        rootNav()->pushViewController(mode, false);
        settle();
        auto tab = std::dynamic_pointer_cast<XHContactsViewController>(mode->currentVC());
        EXPECT_TRUE(tab);
        if (tab) tab->view()->layoutIfNeeded();
        return tab;
    }
    // Leaves the tab for a pushed screen and comes back: the tab appears again.
    void reappear() {
        rootNav()->pushViewController(ui::ViewController::create(), false);
        settle();
        rootNav()->popViewController(false);
        settle();
    }
    std::shared_ptr<XHAllContactsViewController> openAllContacts() {
        auto screen = XHAllContactsViewController::create();
        rootNav()->pushViewController(screen, false);
        settle();
        EXPECT_TRUE(rereadsDone());
        screen->view()->layoutIfNeeded();
        return screen;
    }
    static std::shared_ptr<ui::Label> partLabel(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
        return cell ? std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag)) : nullptr;
    }
    static std::string nameAt(ui::TableView& table, const ui::IndexPath& ip) {
        auto label = partLabel(table.cellForRowAtIndexPath(ip), XHContactRows::kNameTag);
        return label ? label->text() : "(none)";
    }
    static bool badgeShownAt(ui::TableView& table, const ui::IndexPath& ip) {
        auto cell = table.cellForRowAtIndexPath(ip);
        auto badge = cell ? cell->contentView()->viewWithTag(XHContactRows::kBadgeTag) : nullptr;
        return badge && !badge->isHidden();
    }
    static Texts names(ui::TableView& table, int section = 0) {
        Texts out;
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) out.push_back(nameAt(table, {section, row}));
        return out;
    }
    static void type(kvn::XSWCustomSearchBar& bar, const std::string& text) {
        if (!bar.isFirstResponder()) bar.tapAction();
        bar.searchTxtField()->insertText(text);
    }

    std::shared_ptr<kvn::TSVRootViewController> mode;
};

TEST_F(ContactScreensTest, TabFacesFollowTheStoredListAtEveryAppearance) {
    const auto li = storeContact("李", "四", {"139-0000-0000"});
    const auto adam = storeContact("", "Adam", {"13500000000"});
    auto tab = openContactsTab();

    // Empty: the grey view with its three hints, no search bar, no table.
    ASSERT_TRUE(tab->grayView());
    EXPECT_FALSE(tab->grayView()->isHidden());
    EXPECT_EQ(tab->grayView()->frame(), ui::Rect::make(0, 64, 375, 667 - 64));
    Texts hints;
    for (const auto& sub : tab->grayView()->subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) hints.push_back(label->text());
    EXPECT_EQ(hints, (Texts{"暂无小号联系人", "可在右上角手动添加小号联系人", "或在全部联系人中收藏/直接呼出"}));
    EXPECT_EQ(tab->grayView()->subviews()[0]->frame().y(), 287);
    EXPECT_FALSE(tab->searchBar());
    EXPECT_FALSE(tab->contactTable());
    EXPECT_EQ(tab->titleLab()->text(), "小号联系人");
    EXPECT_EQ(tab->addButton()->frame(), ui::Rect::make(375 - 90, 22, 42, 40));

    // Marked contacts: the list in name order, no badges, the search bar under the bar.
    mark(li);
    mark(adam);
    reappear();
    EXPECT_TRUE(tab->grayView()->isHidden());
    ASSERT_TRUE(tab->contactTable() && tab->searchBar());
    EXPECT_FALSE(tab->contactTable()->isHidden());
    EXPECT_EQ(tab->searchBar()->frame(), ui::Rect::make(0, 64, 375, 44));
    EXPECT_EQ(tab->contactTable()->frame(), ui::Rect::make(0, 108, 375, 667 - 64 - 44 - 49));
    EXPECT_EQ(names(*tab->contactTable()), (Texts{"Adam", "李四"}));
    EXPECT_EQ(tab->contactTable()->rectForRowAtIndexPath({0, 0}).height(), 44);

    // A marked contact gone from the address book reads as "未知"; a new user has his own list.
    device::ContactSaveRequest removal;
    removal.deletes.push_back(adam);
    ASSERT_TRUE(device::AddressBook::shared()->execute(removal));
    reappear();
    EXPECT_EQ(names(*tab->contactTable()), (Texts{"李四", "未知"}));
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000002"})");
    reappear();
    EXPECT_FALSE(tab->grayView()->isHidden());
    EXPECT_TRUE(tab->contactTable()->isHidden());
    EXPECT_TRUE(tab->searchBar()->isHidden());
}

TEST_F(ContactScreensTest, TabSearchCoversTheWholeBookAndBadgesOnlyMarks) {
    const auto zhang = storeContact("张", "三", {"138-0013-8000", "010-1234"});
    storeContact("张", "伟", {});
    storeContact("", "Zhao", {"13600000000"});
    mark(zhang);
    auto tab = openContactsTab();
    auto& bar = *tab->searchBar();
    auto& table = *tab->contactTable();

    // Focus: search mode, the status strip in the bar's place.
    bar.tapAction();
    EXPECT_TRUE(tab->isSearching());
    EXPECT_TRUE(tab->navBarView()->isHidden());
    EXPECT_FALSE(tab->statusView()->isHidden());
    EXPECT_EQ(tab->statusView()->frame(), ui::Rect::make(0, 0, 375, 20));
    EXPECT_EQ(bar.frame().y(), 20);
    EXPECT_EQ(table.frame(), ui::Rect::make(0, 64, 375, tab->view()->bounds().height() - 64));

    // A pinyin composition searches nothing until it is committed.
    bar.searchTxtField()->setMarkedText("zhang");
    EXPECT_FALSE(tab->searchKey());
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    bar.searchTxtField()->insertText("张");
    EXPECT_EQ(tab->searchKey(), "张");
    ASSERT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).height(), 56);
    // Only the marked contact wears the badge; a contact without a number shows "无号码".
    int badges = 0;
    for (int row = 0; row < 2; ++row) {
        const bool marked = tab->searchDataSource()[std::size_t(row)]->recordID == zhang;
        EXPECT_EQ(badgeShownAt(table, {0, row}), marked) << row;
        badges += badgeShownAt(table, {0, row});
        auto phone = partLabel(table.cellForRowAtIndexPath({0, row}), XHContactRows::kPhoneTag);
        EXPECT_EQ(phone->text(), marked ? "13800138000" : "无号码");
        auto name = partLabel(table.cellForRowAtIndexPath({0, row}), XHContactRows::kNameTag);
        ASSERT_TRUE(name->attributedText());
        ASSERT_FALSE(name->attributedText()->runs.empty());
        EXPECT_EQ(name->attributedText()->runs[0].location, 0u);
        EXPECT_EQ(name->attributedText()->runs[0].color, ui::Color::hex(0xF64141));
    }
    EXPECT_EQ(badges, 1);

    // Nothing found: "没有找到联系人" over an empty list; the next search hides it first.
    bar.searchTxtField()->insertText("x");
    ASSERT_TRUE(tab->noSearchLbl());
    EXPECT_FALSE(tab->noSearchLbl()->isHidden());
    EXPECT_EQ(tab->noSearchLbl()->text(), "没有找到联系人");
    EXPECT_EQ(tab->noSearchLbl()->frame().y(), 287);
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    bar.searchTxtField()->deleteBackward();
    EXPECT_TRUE(tab->noSearchLbl()->isHidden());

    // Return: still search mode with the results, the keyboard down.
    bar.searchTxtField()->simulateReturn();
    EXPECT_FALSE(bar.isFirstResponder());
    EXPECT_TRUE(tab->isSearching());
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);

    // Cancel from there: the list again (once), the bar back under the navigation bar.
    bar.cancelButton()->simulateTap();
    EXPECT_FALSE(tab->isSearching());
    EXPECT_FALSE(tab->navBarView()->isHidden());
    EXPECT_TRUE(tab->statusView()->isHidden());
    EXPECT_EQ(bar.frame().y(), 64);
    EXPECT_EQ(table.frame(), ui::Rect::make(0, 108, 375, tab->view()->bounds().height() - 108));
    EXPECT_EQ(names(table), (Texts{"张三"}));

    // An empty search key finds nothing.
    tab->searchContact("");
    EXPECT_FALSE(tab->noSearchLbl()->isHidden());
}

TEST_F(ContactScreensTest, BackFromTheDetailScreenResetsTheNextSearch) {
    mark(storeContact("王", "五", {"13700000000"}));
    auto tab = openContactsTab();
    auto& bar = *tab->searchBar();

    // A row tap pushes the detail screen and focuses the bar on purpose; the bar loses the
    // focus as the tab leaves the window and cancels.
    ASSERT_TRUE(tab->contactTable()->simulateTapRow({0, 0}));
    settle();
    auto detail = std::dynamic_pointer_cast<XHContactsDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->personInfoEntity()->displayName(), "王五");
    EXPECT_FALSE(tab->isSearching());

    // Another text than "resignKeyboard" as the object is not the detail screen's broadcast.
    fnd::NotificationCenter::defaultCenter().post("resignKeyboard", std::string("other"));
    EXPECT_FALSE(tab->resignKeyboardNoti());

    detail->leftBBIClick();
    settle();
    EXPECT_EQ(tab->resignKeyboardNoti(), "resignKeyboard");
    bar.tapAction();
    EXPECT_FALSE(tab->isSearching());
    EXPECT_FALSE(tab->resignKeyboardNoti());
    EXPECT_FALSE(bar.isFirstResponder());
    EXPECT_EQ(bar.frame().y(), 64);
    EXPECT_FALSE(tab->navBarView()->isHidden());
    // The tap after that searches again.
    bar.tapAction();
    EXPECT_TRUE(tab->isSearching());
}

TEST_F(ContactScreensTest, PlusMarksASavedContactOnBothSystemFamilies) {
    for (const char* version : {"10.3", "8.4"}) {
        SCOPED_TRACE(version);
        setSetting("SystemVersion", version);
        kvn::EBF::InformationStringWrite(std::string(R"({"LOGIN_NBR":"1700000000)") + version[0] + "\"}");
        auto tab = openContactsTab();
        const bool newer = std::string(version) == "10.3";

        // Cancelled: nothing marked.
        tab->addButton()->simulateTap();
        settle();
        ASSERT_TRUE(tab->contactEditor());
        EXPECT_EQ(tab->viewDisappearFromAddPeople(), newer);
        // The newer editor leaves the navigation controller's own bar shown behind it.
        EXPECT_EQ(rootNav()->isNavigationBarHidden(), !newer);
        tab->contactEditor()->simulateCancel();
        settle();
        EXPECT_FALSE(tab->viewDisappearFromAddPeople());
        EXPECT_TRUE(rootNav()->isNavigationBarHidden());
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
        EXPECT_TRUE(kvn::PreferencesMgr::selectXHContacts().empty());

        // Saved: marked under the identifier of the system family, listed at the next appearance.
        tab->addButton()->simulateTap();
        settle();
        tab->contactEditor()->contact().givenName = std::string("新") + version;
        ASSERT_TRUE(tab->contactEditor()->simulateDone());
        settle();
        const auto stored = device::AddressBook::shared()->contacts();
        const auto& saved = stored.back();
        const auto marks = kvn::PreferencesMgr::selectXHContacts();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0]->recordID, newer ? saved.uuid : std::to_string(saved.recordId));
        reappear();
        EXPECT_EQ(names(*tab->contactTable()), (Texts{std::string("新") + version}));
        rootNav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(ContactScreensTest, TabButtonsOpenThePhoneBookAndLeaveTheMode) {
    auto tab = openContactsTab();
    tab->rightBtn()->simulateTap();
    settle();
    auto all = std::dynamic_pointer_cast<XHAllContactsViewController>(rootNav()->topViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->titleLab()->text(), "全部联系人");
    all->leftBtn()->simulateTap();
    settle();
    EXPECT_EQ(rootNav()->topViewController(), mode);
    tab->leftBtn()->simulateTap();
    settle();
    EXPECT_EQ(rootNav()->topViewController(), shell);
}

TEST_F(ContactScreensTest, AllContactsSectionsIndexAndBadges) {
    const std::vector<std::pair<std::string, std::string>> people = {
        {"张", "三"}, {"李", "四"}, {"", "Lee"}, {"", "Adam"}, {"", "bob"}, {"", "123"}, {"长", "江"},
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i)
        for (const auto& [family, given] : people) ids.push_back(storeContact(family, given + (i ? std::to_string(i) : ""), {}, false));
    kvn::SXAddressBookManager::manager().getPersonInfoArray();
    auto screen = openAllContacts();
    auto& table = *screen->allContactsTable();

    const Texts titles{"A", "B", "C", "L", "Z", "#"};
    EXPECT_EQ(screen->indexArray(), titles);
    EXPECT_EQ(table.numberOfSections(), 6);
    EXPECT_EQ(table.sectionIndexTitles(), titles);
    EXPECT_EQ(table.sectionIndexColor(), ui::Color::hex(0x333333));
    EXPECT_EQ(table.sectionIndexBackgroundColor(), ui::Color::clear());
    EXPECT_EQ(table.frame(), ui::Rect::make(0, 108, 375, 667 - 108));
    EXPECT_EQ(nameAt(table, {0, 0}), "Adam");
    auto header = table.headerViewForSection(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backgroundColor(), ui::Color::hex(0xECECEC));
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(header->viewWithTag(XHContactRows::kNameTag))->text(), "A");
    // 李四 before Lee in L.
    EXPECT_EQ(screen->allContactsSortArray()[3][0].string, "李四");
    EXPECT_FALSE(badgeShownAt(table, {0, 0}));

    // A tap on the index title "Z" brings its section to the top.
    ASSERT_TRUE(table.simulateTapSectionIndex(4));
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForHeaderInSection(4).y());
    ASSERT_TRUE(table.simulateTapSectionIndex(0));
    EXPECT_DOUBLE_EQ(table.contentOffset().y, 0);

    // Marked on the detail screen: the badge shows when the rows are drawn again.
    ASSERT_TRUE(table.simulateTapRow({0, 0}));
    settle();
    auto detail = std::dynamic_pointer_cast<XHContactsDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->personInfoEntity()->displayName(), "Adam");
    detail->xhbzBtnClick();
    detail->leftBBIClick();
    settle();
    EXPECT_TRUE(rereadsDone());
    EXPECT_TRUE(badgeShownAt(table, {0, 0}));
    EXPECT_FALSE(badgeShownAt(table, {0, 1}));
}

TEST_F(ContactScreensTest, AllContactsSearchNoResultAndTheBackgroundReread) {
    storeContact("赵", "六", {"13811112222"});
    auto screen = openAllContacts();
    auto& table = *screen->allContactsTable();
    auto& bar = *screen->searchBar();

    // Search mode: one section, no headers, no index bar.
    type(bar, "赵");
    EXPECT_TRUE(screen->isSearching());
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(0), 1);
    EXPECT_TRUE(table.sectionIndexTitles().empty());
    EXPECT_FALSE(table.headerViewForSection(0));
    bar.searchTxtField()->simulateReturn();
    ASSERT_TRUE(table.simulateTapRow({0, 0}));
    settle();
    auto detail = std::dynamic_pointer_cast<XHContactsDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->personInfoEntity()->displayName(), "赵六");
    rootNav()->popViewController(false);
    settle();
    EXPECT_TRUE(rereadsDone());

    // Nothing found hides the table; cancel shows it in the list layout.
    screen->searchBar()->becomeFirstResponder();
    type(bar, "不存在");
    EXPECT_TRUE(table.isHidden());
    EXPECT_FALSE(screen->noSearchLbl()->isHidden());
    bar.cancelButtonClick();
    EXPECT_FALSE(table.isHidden());
    EXPECT_TRUE(screen->noSearchLbl()->isHidden());
    EXPECT_FALSE(screen->isSearching());
    EXPECT_EQ(table.frame().y(), 108);
    EXPECT_EQ(table.sectionIndexTitles(), (Texts{"Z"}));

    // A contact added while the screen is shown: the search finds it after the re-read at
    // the next appearance, the sections show it only at the appearance after that.
    storeContact("", "Mia", {}, false);
    reappear();
    EXPECT_TRUE(rereadsDone());
    EXPECT_EQ(screen->indexArray(), (Texts{"Z"}));
    type(bar, "Mia");
    EXPECT_EQ(screen->searchDataSource().size(), 1u);
    bar.cancelButtonClick();
    reappear();
    EXPECT_TRUE(rereadsDone());
    EXPECT_EQ(screen->indexArray(), (Texts{"M", "Z"}));
}

// The sections are sorted off the main loop: the table keeps the sections it shows until
// the new ones come back on a later turn, and of two builds under way the later one wins,
// whichever finishes first.
TEST_F(ContactScreensTest, AllContactsSectionsComeBackOnALaterTurn) {
    storeContact("赵", "六", {});
    auto screen = openAllContacts();
    EXPECT_EQ(screen->indexArray(), (Texts{"Z"}));

    storeContact("", "Mia", {});
    screen->setContactsAndIndexArray();
    EXPECT_EQ(screen->indexArray(), (Texts{"Z"}));
    EXPECT_EQ(screen->allContactsTable()->numberOfSections(), 1);
    storeContact("", "Anna", {});
    screen->setContactsAndIndexArray();
    EXPECT_TRUE(rereadsDone());
    EXPECT_EQ(screen->indexArray(), (Texts{"A", "M", "Z"}));
    EXPECT_EQ(screen->allContactsTable()->numberOfSections(), 3);
}

// An address book whose readings wait until the test lets them through (a guard ends the
// wait) and note whether they ran on the main thread.
class HeldBook : public device::AddressBook {
public:
    explicit HeldBook(std::vector<device::AddressBookContact> people) : people_(std::move(people)) {}
    void letThrough() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitForReadings(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return onMain_.size() >= count; });
    }
    std::vector<bool> readingsOnTheMainThread() const {
        std::lock_guard lock(mutex_);
        return onMain_;
    }

protected:
    std::vector<device::AddressBookContact> readContacts() const override {
        std::unique_lock lock(mutex_);
        onMain_.push_back(fnd::RunLoop::main().isMainThread());
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
        return people_;
    }

private:
    std::vector<device::AddressBookContact> people_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<bool> onMain_;
    bool open_ = false;
};

// Opened as the sub-number mode starts, while the mode reads the book, the screen reads
// nothing on the main thread: its sections take the mode's reading when it is done. Taken
// while still under way it is the book as it is now and is not read again; when the
// screen's worker comes to it only after it ended (a busy machine), it is the cache of
// earlier and the book is read once more, on a worker too.
TEST_F(ContactScreensTest, AllContactsOpenedAsTheModeStartsTakeTheModesReading) {
    std::vector<device::AddressBookContact> people(2);
    people[0].familyName = "张";
    people[0].givenName = "三";
    people[1].givenName = "Adam";
    const auto book = std::make_shared<HeldBook>(people);
    device::AddressBook::setShared(book);
    kvn::SXAddressBookManager::manager().reset();
    fnd::dispatch::global([] { kvn::ContactsPreload::run(); });
    ASSERT_TRUE(book->waitForReadings(1));

    auto screen = XHAllContactsViewController::create();
    rootNav()->pushViewController(screen, false);
    EXPECT_TRUE(screen->indexArray().empty());
    book->letThrough();
    EXPECT_TRUE(rereadsDone());
    EXPECT_EQ(screen->indexArray(), (Texts{"A", "Z"}));
    const auto readings = book->readingsOnTheMainThread();
    EXPECT_TRUE(readings == std::vector<bool>{false} || readings == (std::vector<bool>{false, false}))
        << readings.size() << " readings";
}

// An appearance reads the book once: the sections' own reading when nothing is cached,
// else the re-read after sections from the cache.
TEST_F(ContactScreensTest, AllContactsReadTheBookOnceAnAppearance) {
    std::vector<device::AddressBookContact> people(1);
    people[0].givenName = "Adam";
    const auto book = std::make_shared<HeldBook>(people);
    book->letThrough();
    device::AddressBook::setShared(book);
    kvn::SXAddressBookManager::manager().reset();

    auto screen = openAllContacts();
    EXPECT_EQ(screen->indexArray(), (Texts{"A"}));
    EXPECT_EQ(book->readingsOnTheMainThread().size(), 1u);
    reappear();
    EXPECT_TRUE(rereadsDone());
    EXPECT_EQ(book->readingsOnTheMainThread(), (std::vector<bool>{false, false}));
}

// The mode's start builds the sections of its reading; the first screen over that same
// reading takes them, once; another reading (the book read again since) builds its own.
TEST_F(ContactScreensTest, TheModesSectionsGoToTheFirstScreenOverItsReading) {
    storeContact("张", "三", {"13800000001"}, false);
    storeContact("", "Adam", {"13800000002"}, false);
    kvn::SXAddressBookManager::manager().reset();
    kvn::ContactsPreload::run();
    const auto reading = kvn::ContactsPreload::contacts();
    ASSERT_EQ(reading.size(), 2u);

    const auto sections = kvn::ContactsPreload::takeSections(reading);
    ASSERT_TRUE(sections);
    EXPECT_EQ(kvn::ChineseString::titlesOf(*sections), (Texts{"A", "Z"}));
    EXPECT_FALSE(kvn::ContactsPreload::takeSections(reading));

    kvn::ContactsPreload::run();
    const auto again = kvn::SXAddressBookManager::manager().getPersonInfoArray();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_FALSE(kvn::ContactsPreload::takeSections(again));  // the same names, other records
}

TEST_F(ContactScreensTest, EmptyBookHasNoSectionsAndNoSearchHeader) {
    auto screen = openAllContacts();
    auto& table = *screen->allContactsTable();
    EXPECT_EQ(table.numberOfSections(), 0);
    EXPECT_FALSE(table.sectionIndexView());
    type(*screen->searchBar(), "a");
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_FALSE(table.headerViewForSection(0));
    EXPECT_TRUE(table.isHidden());
}

}  // namespace
