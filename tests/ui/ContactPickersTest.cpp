// The read-only address book over its SQLite store, and the two contact pickers
// over one list: what each delegate hears and answers.

#include "platform/ui/ContactPickers.h"

#include "platform/device/AddressBook.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/IndexPath.h"
#include "support/InMemoryAddressBook.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class AddressBookStoreTest : public kvntest::TempHomeTest {};

TEST_F(AddressBookStoreTest, FixtureIsReadBackByNameWithItsNumbers) {
    const auto path = device::SqliteAddressBook::defaultPath();
    // Without a store file, the default path reads as an empty book.
    EXPECT_TRUE(device::SqliteAddressBook().contacts().empty()) << "no store: an empty book";

    std::vector<device::AddressBookContact> contacts(3);
    contacts[0].givenName = "王五";
    contacts[1].familyName = "张";
    contacts[1].givenName = "三";
    // Each phone entry is an identifier, a label and a number. The identifiers given here are 0,
    // and the store assigns its own.
    contacts[1].phones = {{0, "手机", "+86 138-1234-5678"}, {0, "住宅", "010 1234 5678"}};
    contacts[2].givenName = "李四";
    contacts[2].phones = {{0, "手机", "86 13812345678"}};
    ASSERT_TRUE(device::SqliteAddressBook::writeFixture(path, contacts));
    // The fixture file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const auto read = device::SqliteAddressBook(path).contacts();
    ASSERT_EQ(read.size(), 3u);
    std::vector<std::string> names;
    for (const auto& c : read) names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"王五", "张三", "李四"}));  // in creation order
    // Record ids follow the creation order starting from 1, so the second contact has id 2.
    EXPECT_EQ(read[1].recordId, 2);
    ASSERT_EQ(read[1].phones.size(), 2u);
    EXPECT_EQ(read[1].phones[1].label, "住宅");
    // The two numbers got distinct identifiers even though both were written with 0.
    EXPECT_NE(read[1].phones[0].identifier, read[1].phones[1].identifier);
    // Each contact has its own 36-character uuid.
    EXPECT_EQ(read[0].uuid.size(), 36u);
    EXPECT_NE(read[0].uuid, read[1].uuid);
    EXPECT_TRUE(read[0].phones.empty());
    EXPECT_EQ(device::SqliteAddressBook(path).contact(3)->name(), "李四");
    // An id that no contact has yields no contact.
    EXPECT_FALSE(device::SqliteAddressBook(path).contact(9));
}

TEST_F(AddressBookStoreTest, BrokenStoreReadsAsEmpty) {
    const auto path = device::SqliteAddressBook::defaultPath();
    fnd::AppPaths::createDirectories(path.parent_path());
    // Writes plain text where the store file should be.
    std::ofstream(path) << "not a database";
    EXPECT_TRUE(device::SqliteAddressBook(path).contacts().empty());
    // The damaged file is kept aside, as it was, beside the fresh store.
    std::optional<std::string> aside;
    // The damaged file is looked up by its name plus a ".broken-" suffix.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(path.filename().string() + ".broken-"))
            aside = fnd::AppPaths::readFile(entry.path());
    EXPECT_EQ(aside, "not a database");
}

TEST_F(AddressBookStoreTest, SystemVersionSettingDefaultsTo103) {
    auto& settings = fnd::Settings::shared();
    const auto saved = settings.value("SystemVersion");
    // With the setting cleared, the version is "10.3", and its floating value is 10.3.
    settings.set("SystemVersion", nullptr);
    EXPECT_EQ(device::SystemVersion::text(), "10.3");
    EXPECT_DOUBLE_EQ(device::SystemVersion::floatValue(), 10.3);
    settings.set("SystemVersion", "8.4.1");
    // From "8.4.1", only the major and minor parts make up the floating value.
    EXPECT_DOUBLE_EQ(device::SystemVersion::floatValue(), 8.4);
    settings.set("SystemVersion", 7);
    EXPECT_EQ(device::SystemVersion::text(), "10.3") << "not a text";
    // The earlier setting is put back, or null if there was none, so other tests see the value
    // they expect.
    settings.set("SystemVersion", saved.value_or(fnd::Json(nullptr)));
}

// Logs each delegate call of both pickers as one text line. continueAfterPerson and answer set
// what it replies to the people picker.
class PickerRecorder : public ui::PeoplePickerNavigationControllerDelegate, public ui::ContactPickerDelegate {
public:
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                        const device::AddressBookContact& person) override {
        calls.push_back("person " + person.name());
        return continueAfterPerson;
    }
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                        const device::AddressBookContact& person,
                                                        const std::string& property, std::int32_t identifier) override {
        calls.push_back("property " + person.name() + " " + property + " " + std::to_string(identifier));
        return answer;
    }
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController&) override {
        calls.push_back("cancel");
    }
    void contactPickerDidSelectContactProperty(ui::ContactPickerViewController&,
                                               const ui::ContactProperty& property) override {
        calls.push_back("chosen " + property.key + " " + property.value.value_or("(none)"));
    }
    void contactPickerDidCancel(ui::ContactPickerViewController&) override { calls.push_back("cancel"); }

    std::vector<std::string> calls;
    bool continueAfterPerson = true;
    bool answer = false;
};

class ContactPickersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 张三 has two numbers and 李四 has none. The picker tests rely on this order and on these
        // counts.
        book->add("张三", {"+86 138-1234-5678", "13900000000"});
        book->add("李四", {});
    }
    std::shared_ptr<kvntest::InMemoryAddressBook> book = std::make_shared<kvntest::InMemoryAddressBook>();
    // Declared after book, so the in-memory book exists before scope installs it for the pickers.
    kvntest::ScopedAddressBook scope{book};
    std::shared_ptr<PickerRecorder> recorder = std::make_shared<PickerRecorder>();
};

TEST_F(ContactPickersTest, PeoplePickerAsksAfterThePersonAndThePropertyAndKeepsTheAnswer) {
    auto picker = ui::PeoplePickerNavigationController::create();
    picker->setPeoplePickerDelegate(recorder);
    picker->view();
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);

    recorder->continueAfterPerson = false;
    // When the delegate answers no, the picker stays on the list, but the call is still logged.
    ASSERT_TRUE(picker->simulateSelectContact(0));
    EXPECT_FALSE(picker->shownContact()) << "a NO keeps the list";
    recorder->continueAfterPerson = true;
    ASSERT_TRUE(picker->simulateSelectContact(0));
    ASSERT_TRUE(picker->shownContact());
    // Once the contact is shown, the table's two rows are 张三's two numbers.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(picker->simulateSelectContact(1)) << "the numbers show, not the list";
    // Picking the second number asks the delegate, which hears identifier 2. The picker keeps the
    // answer, which is false here.
    ASSERT_TRUE(picker->simulateSelectPhone(1));
    EXPECT_EQ(picker->lastPropertyAnswer(), false);
    // There is no third number: the selection fails and nothing is logged.
    EXPECT_FALSE(picker->simulateSelectPhone(2));
    picker->simulateCancel();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"person 张三", "person 张三", "property 张三 phoneNumbers 2",
                                                          "cancel"}));
}

TEST_F(ContactPickersTest, ContactsPickerShowsThePropertiesThenReportsTheChoice) {
    auto picker = ui::ContactPickerViewController::create();
    picker->setDelegate(recorder);
    picker->view();
    ASSERT_TRUE(picker->simulateSelectContact(0));
    // Picking a number reports it straight away, with the number as the value.
    ASSERT_TRUE(picker->simulateSelectPhone(0));
    // For another property, the reported value is none, whatever value was passed in.
    ASSERT_TRUE(picker->simulateSelectOtherProperty("emailAddresses", "a@b.test"));
    picker->simulateBack();
    ASSERT_TRUE(picker->simulateSelectContact(1));
    // 李四 has no number, so there is nothing to pick and nothing is reported.
    EXPECT_FALSE(picker->simulateSelectPhone(0)) << "no number";
    picker->simulateCancel();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"chosen phoneNumbers +86 138-1234-5678",
                                                          "chosen emailAddresses (none)", "cancel"}));

    // A row tap takes the same path.
    picker->simulateBack();
    recorder->calls.clear();
    picker->tableView()->layoutIfNeeded();
    // The first tap opens the first contact, and the second tap picks its second number, so only
    // that choice is reported.
    ASSERT_TRUE(picker->tableView()->simulateTapRow(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(picker->tableView()->simulateTapRow(ui::IndexPath::forRow(1, 0)));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"chosen phoneNumbers 13900000000"}));
}

}  // namespace
