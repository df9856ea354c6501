// The sub-number contact marks: per login number, newest first, resolved through the
// address-book facade.

#include "subnumber/XHContactManager.h"

#include "core/EBF.h"
#include "core/SXAddressBookManager.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using kvn::XHContactManager;

class XHMarksTest : public kvntest::TempHomeTest {
protected:
    // Marks are kept per login number, so this switches whose list is read and written.
    static void loginAs(const std::string& number) {
        kvn::EBF::InformationStringWrite(fnd::writeJson(fnd::Json{{"LOGIN_NBR", number}}));
    }
    // Each mark shows as its record id, or "-" when unset, then ":" and the display name.
    static std::vector<std::string> marked() {
        std::vector<std::string> ids;
        for (const auto& person : XHContactManager::shareInstance().loadAllXHContacts())
            ids.push_back(person->recordID.value_or("-") + ":" + person->displayName());
        return ids;
    }
    XHContactManager& marks = XHContactManager::shareInstance();
    // SystemVersion stays "8.0" for the fixture's lifetime.
    kvntest::ScopedSettings settings{{"SystemVersion", "8.0"}};
};

TEST_F(XHMarksTest, ListIsNewestFirstOncePerId) {
    loginAs("17000000001");
    // Marking 5 twice keeps one entry for it, so the list holds two entries.
    for (const char* id : {"5", "7", "5"}) EXPECT_TRUE(marks.addXHContact(std::string(id)));
    EXPECT_EQ(marked(), (std::vector<std::string>{"-:未知", "-:未知"})) << "ids naming no contact read as 未知";
    EXPECT_TRUE(marks.isXHContact(std::string("7")));
    EXPECT_TRUE(marks.deleteXHContact(std::string("9"))) << "absent: written back, YES";
    EXPECT_TRUE(marks.addXHContact(std::nullopt)) << "unset: YES, unchanged";
    EXPECT_TRUE(marks.deleteXHContact(std::string("7")));
    EXPECT_FALSE(marks.isXHContact(std::string("7")));
    EXPECT_TRUE(marks.isXHContact(std::string("5")));

    // Another number on the same phone keeps its own list.
    loginAs("17000000002");
    EXPECT_FALSE(marks.isXHContact(std::string("5")));
    EXPECT_TRUE(marks.addXHContact(std::string("8")));
    loginAs("17000000001");
    // Back on the first number, only 5 is left, because 7 was deleted and 8 went to the other
    // list.
    EXPECT_EQ(marked().size(), 1u);

    // With no customer info there is no login number: adding, deleting and checking all fail, and
    // the list reads empty.
    kvn::EBF::deleteCustInfo();
    EXPECT_FALSE(marks.addXHContact(std::string("1")));
    EXPECT_FALSE(marks.deleteXHContact(std::string("5")));
    EXPECT_FALSE(marks.isXHContact(std::string("5")));
    EXPECT_TRUE(marked().empty());
}

TEST_F(XHMarksTest, MarkedContactsResolveAndDanglingOnesStay) {
    loginAs("17000000001");
    device::ContactSaveRequest request;
    device::AddressBookContact person;
    person.familyName = "张";
    person.givenName = "三";
    person.phones.push_back({0, device::ContactLabel::kMobile, "5-67"});
    request.adds = {person, person};
    ASSERT_TRUE(device::AddressBook::shared()->execute(request));
    const auto first = std::to_string(request.adds[0].recordId), second = std::to_string(request.adds[1].recordId);
    marks.addXHContact(first);
    marks.addXHContact(second);
    // The second contact is removed from the book after being marked. It is newest, so it comes
    // first and reads "-:未知", while the first still resolves to 张三.
    ASSERT_TRUE(device::AddressBook::shared()->removeRecords({request.adds[1].recordId}));
    EXPECT_EQ(marked(), (std::vector<std::string>{"-:未知", first + ":张三"}));
    const auto loaded = marks.loadAllXHContacts();
    EXPECT_TRUE(loaded[0]->phones().empty());
    // The stored "5-67" comes back with the dash removed as "567".
    EXPECT_EQ(loaded[1]->phones(), (std::vector<std::string>{"567"}));
}

TEST_F(XHMarksTest, EntriesOfTheWrongShapeAreSkipped) {
    loginAs("17000000001");
    // Writes the raw stored form: under the login number an array holding a number, a string, a
    // null and an object. Only the string "3" is taken as a mark.
    fnd::UserDefaults::standard().set("key_xiao_hao_record",
                                      fnd::Json{{"17000000001", fnd::Json::array({1, "3", nullptr, fnd::Json::object()})}});
    EXPECT_EQ(marked(), (std::vector<std::string>{"-:未知"}));
    EXPECT_TRUE(marks.isXHContact(std::string("3")));
}

}  // namespace
