// The contact detail and call detail screens: duration and time texts, the party and
// its contact, the bottom bar's two modes, marking logged in and out, the call
// buttons, and the two ways to save a number into the address book.

#include "shell/RoutingFixture.h"

#include "AddressBookSeed.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/XHInfoManager.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "sandbox/SandboxFixture.h"
#include "sandbox/SubNumberGateway.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/XHCallDetailViewController.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactSaveFlow.h"
#include "subnumber/XHContactsDetailViewController.h"

#include <gtest/gtest.h>

#include <any>
#include <climits>

namespace {

using kvn::XHCallDetailViewController;
using kvn::XHContactsDetailViewController;

// Under a minute shows seconds only. Under an hour shows two-digit minutes, with seconds added
// when they are not zero. Whole hours use the short 时/分 form; otherwise 3725 = 1 h 2 min 5 s gives
// "01小时02分钟05秒". Negative durations read as 0秒.
TEST(CallDetailTexts, DurationsAndTheirFormats) {
    const struct { long long seconds; const char* text; } cases[] = {
        {0, "0秒"}, {59, "59秒"}, {60, "01分钟"}, {75, "01分钟15秒"}, {120, "02分钟"}, {3599, "59分钟59秒"},
        {3600, "01时00分"}, {3725, "01小时02分钟05秒"}, {7200, "02时00分"}, {-5, "0秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(XHCallDetailViewController::timeFormatted(c.seconds), c.text) << c.seconds;
    // A missing, empty or non-numeric text reads 0. Leading spaces are skipped and digits are read
    // up to the first other character (" 12abc" gives 12). A sign is kept, and an overflow is
    // clamped to LLONG_MAX.
    const struct { std::optional<std::string> text; long long seconds; } reads[] = {
        {std::nullopt, 0}, {"", 0}, {"abc", 0}, {"75", 75}, {" 12abc", 12}, {"-5", -5},
        {"99999999999999999999", LLONG_MAX},
    };
    for (const auto& r : reads)
        EXPECT_EQ(XHCallDetailViewController::durationSeconds(r.text), r.seconds) << r.text.value_or("(none)");
    // Even the clamped maximum still formats to some text.
    EXPECT_FALSE(XHCallDetailViewController::timeFormatted(LLONG_MAX).empty());
}

class DetailScreensTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        setSetting("SystemVersion", "10.3");
        kvn::SXAddressBookManager::manager().reset();
        kvn::XHInfoManager::sharemanager().reset();
        // Sheets left visible from an earlier test would change the visibleSheets counts checked
        // below.
        ui::ActionSheet::removeAllVisibleSheets();
        login(true);
    }
    void TearDown() override {
        ui::ActionSheet::removeAllVisibleSheets();
        ui::AlertView::removeAllVisibleAlerts();
        kvn::SXAddressBookManager::manager().reset();
        kvn::XHInfoManager::sharemanager().reset();
        RoutingFixture::TearDown();
    }
    static std::string addContact(const std::string& family, const std::string& given,
                                  const std::vector<std::string>& numbers) {
        return kvntest::storeAddressBookContact(family, given, numbers);
    }
    // Pushes without animation, settles and lays out, so frames and cells can be read right after
    // the call.
    template <class Screen>
    std::shared_ptr<Screen> push(const std::shared_ptr<Screen>& screen) {
        rootNav()->pushViewController(screen, false);
        settle();
        screen->view()->layoutIfNeeded();
        return screen;
    }
    // Returns "(none)" when the cell or its tagged label is missing, so a missing label is told
    // apart from an empty one.
    static std::string labelText(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
        auto view = cell ? cell->contentView()->viewWithTag(tag) : nullptr;
        auto label = std::dynamic_pointer_cast<ui::Label>(view);
        return label ? label->text() : "(none)";
    }
    // Builds a call-log entry with the same keys as the reporter's local rows.
    static fnd::Json entry(const char* flag, const char* amdn, const char* bmdn, const char* start, const char* duration) {
        return fnd::Json{{"flag", flag}, {"amdn", amdn}, {"bmdn", bmdn}, {"start_time", start}, {"duration", duration}};
    }
    std::shared_ptr<XHCallDetailViewController> callDetail(fnd::Json data) {
        auto screen = XHCallDetailViewController::create();
        // callData is set before the push so the screen is built from it.
        screen->callData = std::move(data);
        return push(screen);
    }
    static std::vector<std::string> marks() {
        std::vector<std::string> ids;
        // An unset record id reads as an empty string.
        for (const auto& entity : kvn::PreferencesMgr::selectXHContacts()) ids.push_back(entity->recordID.value_or(""));
        return ids;
    }
};

TEST_F(DetailScreensTest, CallDetailRowsShowThePartyTimeAndDuration) {
    addContact("张", "三", {"138-0013-8000"});
    // 2026-01-01 08:00 in Shanghai on the virtual clock.
    const struct {
        fnd::Json data;
        const char* party;
        const char* name;
        const char* time;
        const char* right;
        bool outgoing;
    } cases[] = {
        {entry("1", "17000000001", "13800138000", "2026-01-01 07:30:05", "75"), "13800138000", "张三", "今天 07:30",
         "01分钟15秒", true},
        {entry("2", "17000000001", "10086", "2025-12-31 23:59:59", "3725"), "10086", "10086", "昨天 23:59",
         "01小时02分钟05秒", true},
        {entry("3", "13800138000", "17000000001", "2025-12-30 10:00:00", "0"), "13800138000", "张三",
         "2025-12-30 10:00", "未接来电", false},
        {fnd::Json{{"flag", 1}, {"bmdn", nullptr}, {"start_time", "x"}, {"duration", "abc"}}, "", "", "", "0秒",
         false},
    };
    // Outgoing flags "1" and "2" take bmdn as the party, and flag "3" takes amdn. "138-0013-8000"
    // matches 13800138000 with the dashes dropped. Starts on the clock's day show 今天 and the day
    // before 昨天; older ones show the full date without seconds. The malformed entry has a numeric
    // flag, so it gets no outgoing mark (tag 5), and its unreadable duration shows 0秒.
    for (const auto& c : cases) {
        auto screen = callDetail(c.data);
        EXPECT_EQ(screen->partyNumber(), c.party);
        auto table = screen->detailTable();
        auto contact = table->cellForRowAtIndexPath({0, 0});
        auto record = table->cellForRowAtIndexPath({1, 0});
        ASSERT_TRUE(contact && record);
        EXPECT_EQ(labelText(contact, 1), c.name) << c.party;
        EXPECT_EQ(labelText(contact, 2), c.party);
        EXPECT_EQ(labelText(record, 3), c.time) << c.party;
        EXPECT_EQ(labelText(record, 4), c.right) << c.party;
        EXPECT_EQ(record->contentView()->viewWithTag(5) != nullptr, c.outgoing) << c.party;
        auto right = std::dynamic_pointer_cast<ui::Label>(record->contentView()->viewWithTag(4));
        // Only the 未接来电 text is drawn in red.
        EXPECT_EQ(right->textColor() == ui::Color::red(), std::string(c.right) == "未接来电");
        rootNav()->popViewController(false);
        settle();
    }
}

TEST_F(DetailScreensTest, BottomBarOffersAddingOnlyForAnUnknownParty) {
    addContact("李", "四", {"+86 139 0000 0000"});
    const double width = window->bounds().width();
    auto known = callDetail(entry("1", "17000000001", "13900000000", "2026-01-01 07:00:00", "10"));
    ASSERT_TRUE(known->entity());
    EXPECT_FALSE(known->addButton());
    // With no add button, the call button is centred in the full width: for a 320-point window it
    // sits at 140. The bar ends flush with the view's bottom.
    EXPECT_DOUBLE_EQ(known->callButton()->frame().x(), (width - 20) / 2 - 10);
    EXPECT_DOUBLE_EQ(known->bottomBar()->frame().maxY(), known->view()->bounds().height());

    // 1008611 holds 10086 as a part, not as the whole number.
    addContact("", "营业厅", {"1008611"});
    auto unknown = callDetail(entry("2", "17000000001", "10086", "2026-01-01 07:00:00", "10"));
    EXPECT_FALSE(unknown->entity());
    ASSERT_TRUE(unknown->addButton());
    // The bar is split in halves with each button centred in its own half; a 320-point window puts
    // the add button at 60 and the call button at 220.
    EXPECT_DOUBLE_EQ(unknown->addButton()->frame().x(), (width / 2 - 20) / 2 - 10);
    EXPECT_DOUBLE_EQ(unknown->callButton()->frame().x(), width / 2 + (width / 2 - 20) / 2 - 10);

    // The contact row opens the contact detail: a bare number for the unknown party.
    ASSERT_TRUE(unknown->detailTable()->simulateTapRow({0, 0}));
    settle();
    auto detail = std::dynamic_pointer_cast<XHContactsDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->contactType(), 1);
    EXPECT_EQ(detail->teleNum(), "10086");
}

TEST_F(DetailScreensTest, CallDetailSavesAnUnknownPartyAsANewContact) {
    // Flag "3" makes amdn 13500000000 the party, and no stored contact matches it, so the add
    // button shows.
    auto screen = callDetail(entry("3", "13500000000", "17000000001", "2026-01-01 07:00:00", "0"));
    ASSERT_TRUE(screen->addButton());
    screen->addButton()->simulateTap();
    auto sheets = ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "新建联系人");
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "添加到现有联系人");
    ASSERT_TRUE(sheets[0]->simulateTapButton(0));
    settle();
    auto editor = screen->saveFlow()->editor();
    ASSERT_TRUE(editor);
    editor->contact().givenName = "王五";
    ASSERT_TRUE(editor->simulateDone());
    // The save ends asynchronously, and the add button disappears once the party has become a
    // known contact.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !screen->addButton(); }, 10));
    settle();
    EXPECT_TRUE(screen->isXH());
    EXPECT_FALSE(screen->presentedViewController()) << "the editor is dismissed";
    const auto saved = device::AddressBook::shared()->contacts();
    ASSERT_EQ(saved.size(), 1u);
    // On system 10.3 the new contact is marked by its uuid.
    EXPECT_EQ(marks(), (std::vector<std::string>{saved[0].uuid}));
    EXPECT_EQ(labelText(screen->detailTable()->cellForRowAtIndexPath({0, 0}), 1), "王五");
}

TEST_F(DetailScreensTest, ContactDetailMarksOnlyWhenLoggedIn) {
    const auto id = addContact("张", "三", {"138-0013-8000", "010 1234"});
    auto entity = kvn::SXAddressBookManager::manager().contactWithPhone(std::string("13800138000"));
    ASSERT_TRUE(entity);
    auto screen = push(XHContactsDetailViewController::createSystemContactsDetailViewController(*entity));
    EXPECT_EQ(screen->nameLabel()->text(), "张三");
    // The grey image means the contact is not marked.
    EXPECT_EQ(screen->markImageName(), "小号标志-灰");
    EXPECT_EQ(screen->contactsDetailTable()->style(), ui::TableViewStyle::Grouped);
    EXPECT_EQ(screen->contactsDetailTable()->numberOfRowsInSection(0), 2);
    auto row = screen->contactsDetailTable()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->separatorInset(), ui::EdgeInsets{});
    // Call buttons are tagged 1000 plus the row, so the second number's button is 1001.
    EXPECT_TRUE(row->contentView()->viewWithTag(1001));

    // Mark, unmark, then a logged-out tap that fails and leaves the image grey.
    const struct { bool loggedIn; const char* hud; const char* image; std::vector<std::string> marks; } steps[] = {
        {true, "已加为小号联系人", "小号标志", {id}},
        {true, "已从小号联系人删除", "小号标志-灰", {}},
        {false, "添加小号联系人失败", "小号标志-灰", {}},
    };
    for (const auto& step : steps) {
        login(step.loggedIn);
        // Logging out alone is not enough here; the login number is also cleared so no user is
        // found.
        if (!step.loggedIn) kvn::EBF::InformationStringWrite("{}");  // no login number: no user
        screen->markButton()->simulateTap();
        ASSERT_TRUE(screen->hud());
        EXPECT_EQ(screen->hud()->labelText(), step.hud);
        EXPECT_EQ(screen->hud()->minSize(), (ui::Size{200, 20}));
        EXPECT_EQ(screen->markImageName(), step.image);
        // Marks are read per login number, so the fixture logs back in before reading them.
        login(true);
        EXPECT_EQ(marks(), step.marks) << step.hud;
        // The HUD is hidden again after 1.5 virtual seconds.
        kvntest::VirtualClock::advance(1.5);
        EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view())) << "gone after a second";
    }

    // Back: "resignKeyboard" with the same text as its object, then the pop.
    std::vector<std::string> posted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        "resignKeyboard", [&](const fnd::Notification& n) { posted.push_back(std::any_cast<std::string>(n.object)); });
    // The left button posts "resignKeyboard" with that same string as its object, then pops the
    // screen.
    screen->leftBBIClick();
    settle();
    EXPECT_EQ(posted, (std::vector<std::string>{"resignKeyboard"}));
    EXPECT_NE(rootNav()->topViewController(), screen);
}

TEST_F(DetailScreensTest, BareNumberSavedAsNewOrIntoAnExistingContact) {
    auto screen = push(XHContactsDetailViewController::createUnknowContactsDetailViewController("13600000000"));
    // A bare number has no contact to mark, so the screen has no mark button.
    EXPECT_FALSE(screen->markButton());
    auto table = screen->contactsDetailTable();
    ASSERT_EQ(table->numberOfSections(), 2);
    // Section 1 holds the two save actions: row 0 saves a new contact and row 1 adds to an
    // existing one.
    ASSERT_TRUE(table->simulateTapRow({1, 0}));
    settle();
    auto editor = screen->saveFlow()->editor();
    ASSERT_TRUE(editor);
    const auto& shown = editor->contact();
    EXPECT_EQ(shown.nickname, "");
    ASSERT_EQ(shown.phones.size(), 1u);
    EXPECT_EQ(shown.phones[0].label, device::ContactLabel::kMobile);
    EXPECT_EQ(shown.phones[0].number, "13600000000");
    ASSERT_EQ(shown.addresses.size(), 1u);
    EXPECT_EQ(shown.addresses[0].label, device::ContactLabel::kWork);
    ASSERT_TRUE(editor->simulateDone());
    settle();
    auto stored = device::AddressBook::shared()->contacts();
    ASSERT_EQ(stored.size(), 1u);
    // Saving from the editor stores the contact and marks it by uuid.
    EXPECT_EQ(marks(), (std::vector<std::string>{stored[0].uuid}));

    // Into an existing contact: the picker goes first, then the editor of a copy with
    // the number and the empty work address appended.
    const auto existing = addContact("赵", "六", {"13700000000"});
    ASSERT_TRUE(table->simulateTapRow({1, 1}));
    settle();
    auto picker = screen->saveFlow()->picker();
    ASSERT_TRUE(picker);
    std::size_t index = 0;
    while (index < picker->contacts().size() && picker->contacts()[index].uuid != existing) ++index;
    ASSERT_TRUE(picker->simulateSelectContact(index));
    settle();
    editor = screen->saveFlow()->editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->simulateDone());
    settle();
    const auto updated = device::AddressBook::shared()->contact(existing);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->phones.size(), 2u);
    EXPECT_EQ(updated->phones[0].number, "13700000000");
    EXPECT_EQ(updated->phones[1].number, "13600000000");
    // The added mark is the newest, so it is first in the list.
    EXPECT_EQ(marks().front(), existing);
    EXPECT_FALSE(screen->presentedViewController());

    // A cancelled editor stores nothing.
    ASSERT_TRUE(table->simulateTapRow({1, 0}));
    settle();
    screen->saveFlow()->editor()->simulateCancel();
    settle();
    // Only the two contacts saved earlier remain.
    EXPECT_EQ(device::AddressBook::shared()->contacts().size(), 2u);
}

// A list may hold a contact with its names cut; the form gets the book's whole contact.
TEST_F(DetailScreensTest, AnExistingContactIsEditedWithItsWholeName) {
    // The given name is 1000 bytes longer than kNameBytes and ends in 末, so a cut copy loses that
    // ending.
    const std::string whole = std::string(kvn::SXPersonInfoEntity::kNameBytes + 1000, 'a') + "末";
    const auto existing = addContact("赵", whole, {"13700000000"});
    auto screen = push(XHContactsDetailViewController::createUnknowContactsDetailViewController("13600000000"));
    ASSERT_TRUE(screen->contactsDetailTable()->simulateTapRow({1, 1}));
    settle();
    auto picker = std::dynamic_pointer_cast<ui::ContactPickerViewController>(screen->saveFlow()->picker());
    ASSERT_TRUE(picker);
    auto listed = *device::AddressBook::shared()->contact(existing);
    listed.givenName.resize(kvn::SXPersonInfoEntity::kNameBytes);
    // The picker's delegate is called directly with a copy cut to kNameBytes. The editor still
    // shows the whole name, so the flow reloads the contact from the book.
    screen->saveFlow()->contactPickerDidSelectContact(*picker, listed);
    settle();
    auto editor = screen->saveFlow()->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->contact().givenName, whole);
    ASSERT_TRUE(editor->simulateDone());
    settle();
    const auto updated = device::AddressBook::shared()->contact(existing);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->givenName, whole);
    // The number is appended to the contact's existing phone, giving two.
    EXPECT_EQ(updated->phones.size(), 2u);
}

TEST_F(DetailScreensTest, BeforeSystem9TheNumberGoesUnderTheMainLabelOfTheChosenPerson) {
    // With a system version below 9, picking a person appends the number under the main label
    // without opening an editor, and no mark is added.
    setSetting("SystemVersion", "8.4");
    const auto existing = addContact("钱", "七", {"13100000000"});
    auto screen = push(XHContactsDetailViewController::createUnknowContactsDetailViewController("13200000000"));
    ASSERT_TRUE(screen->contactsDetailTable()->simulateTapRow({1, 1}));
    settle();
    auto picker = screen->saveFlow()->picker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->simulateSelectContact(0));
    settle();
    const auto updated = device::AddressBook::shared()->contact(existing);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->phones.size(), 2u);
    EXPECT_EQ(updated->phones[1].label, device::ContactLabel::kMain);
    EXPECT_EQ(updated->phones[1].number, "13200000000");
    EXPECT_TRUE(marks().empty());
    EXPECT_FALSE(screen->presentedViewController());

    // The new-person editor: the number under the main label; the record id is marked.
    ASSERT_TRUE(screen->contactsDetailTable()->simulateTapRow({1, 0}));
    settle();
    auto editor = screen->saveFlow()->editor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->contact().phones.size(), 1u);
    EXPECT_EQ(editor->contact().phones[0].label, device::ContactLabel::kMain);
    EXPECT_TRUE(editor->contact().addresses.empty());
    ASSERT_TRUE(editor->simulateDone());
    settle();
    const auto all = device::AddressBook::shared()->contacts();
    ASSERT_EQ(all.size(), 2u);
    // A new person on this system is marked by its numeric record id, not by its uuid.
    EXPECT_EQ(marks(), (std::vector<std::string>{std::to_string(all[1].recordId)}));
}

// Against the in-process sandbox: calls from both screens go through the gateway.
class DetailCallsTest : public DetailScreensTest {
protected:
    void SetUp() override {
        DetailScreensTest::SetUp();
        // Calls dial through the tel scheme, and each dial shows up as an opened URL.
        ui::Application::shared().setSchemeOpenable("tel", true);
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(server->start());
        setSetting("GatewayBase", server->url());
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + sandboxtest::kMember + R"("})");
        kvn::EBF::setlogin_type("1");
    }
    void TearDown() override {
        server.reset();
        DetailScreensTest::TearDown();
    }
    // Waits until at least count URLs have been opened, so count is the running total of dials.
    void waitForDial(std::size_t count) {
        ASSERT_TRUE(kvntest::VirtualClock::runUntil(
            [&] { return ui::Application::shared().openedURLs().size() >= count; }, 30));
        settle();
    }
    std::unique_ptr<sandbox::SandboxServer> server;
};

TEST_F(DetailCallsTest, CallsMarkTheKnownPartyAndCheckTheButtonsBound) {
    const auto id = addContact("张", "三", {"13800138000"});
    auto detail = callDetail(entry("1", sandboxtest::kMember.c_str(), "13800138000", "2026-01-01 07:00:00", "5"));
    detail->callButton()->simulateTap();
    waitForDial(1);
    // The gateway call targets bmdn, and dialling a party that matches a contact marks that
    // contact.
    EXPECT_EQ(server->gateway().calls().back().bmdn, "13800138000");
    EXPECT_EQ(marks(), (std::vector<std::string>{id}));
    // The mark is cleared so the second screen's call can be seen adding it again.
    ASSERT_TRUE(kvn::PreferencesMgr::deleteXHContact(id));

    // A contact's call button: tag 1000 + row; a tag outside the list does nothing.
    auto entity = kvn::SXAddressBookManager::manager().contactWithPhone(std::string("13800138000"));
    auto screen = push(XHContactsDetailViewController::createSystemContactsDetailViewController(*entity));
    // The contact has one number, so tag 1001 names a row outside the list. Dialling with it opens
    // nothing new and adds no mark.
    auto stray = ui::Button::create();
    stray->setTag(1001);
    screen->dialBtnClick(*stray);
    settle();
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_TRUE(marks().empty());
    auto call = std::dynamic_pointer_cast<ui::Button>(
        screen->contactsDetailTable()->cellForRowAtIndexPath({0, 0})->contentView()->viewWithTag(1000));
    ASSERT_TRUE(call);
    call->simulateTap();
    waitForDial(2);
    EXPECT_EQ(marks(), (std::vector<std::string>{id}));
    // The mark is stored, but the image is only read back and stays grey after the call.
    EXPECT_EQ(screen->markImageName(), "小号标志-灰") << "the mark button is not redrawn by a call";
}

}  // namespace
