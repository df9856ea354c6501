// The address-book facade: back-end choice, the contact record's derived texts, search,
// highlight, the relay contact's creation, access and identifiers that name nothing.

#include "core/SXAddressBookManager.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/text.h"
#include "platform/ui/ContactPickers.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using kvn::SXAddressBookManager;
using kvn::SXPersonInfoEntity;

// Builds a store contact with every number under the mobile label, in the order given. The strings
// are moved in, so the tests pass temporaries.
device::AddressBookContact facadeContact(std::string family, std::string given, std::vector<std::string> numbers) {
    device::AddressBookContact contact;
    contact.familyName = std::move(family);
    contact.givenName = std::move(given);
    for (auto& number : numbers) contact.phones.push_back({0, device::ContactLabel::kMobile, std::move(number)});
    return contact;
}

// Every test starts with SystemVersion 10.3 and a reset facade. The reset runs again in TearDown
// because manager() returns one shared instance, which the thread in the search test also reaches.
// Only the TEST_P cases below use the parameter, and they set the version from GetParam.
class FacadeTest : public kvntest::TempHomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        settings.set("SystemVersion", "10.3");
        facade().reset();
    }
    void TearDown() override { facade().reset(); }
    static SXAddressBookManager& facade() { return SXAddressBookManager::manager(); }
    // Adds contacts straight to the store, as the user would in the phone's own app.
    static void userAdds(std::vector<device::AddressBookContact> contacts) {
        // The save goes to the store only, not through the facade. Once the facade has cached a
        // list, contacts saved here stay out of it until a re-read. An ASSERT inside this void
        // helper ends only the helper, so the calling test carries on after a failed save.
        device::ContactSaveRequest request;
        request.adds = std::move(contacts);
        ASSERT_TRUE(device::AddressBook::shared()->execute(request));
    }
    static std::vector<std::string> names(const SXAddressBookManager::PersonList& list) {
        std::vector<std::string> out;
        // Each person becomes displayName/phoneNumber, with "-" for no number, so a whole list is
        // checked as one vector of strings, order included.
        for (const auto& person : list) out.push_back(person->displayName() + "/" + person->phoneNumber.value_or("-"));
        return out;
    }
    kvntest::ScopedSettings settings;
};

// For each of three versions the picker flow must give a person with no recordID, the joined name
// and a number text that starts with the contact's first number. 138-0013-8000 is 13 characters
// long, so substr(0, 13) accepts that number alone or a longer text that begins with it.
TEST_F(FacadeTest, PickedContactsCarryNoRecordIdentifier) {
    userAdds({facadeContact("张", "三", {"138-0013-8000", "10086"})});
    for (const char* version : {"7.0", "8.4", "10.3"}) {
        settings.set("SystemVersion", version);
        auto screen = ui::ViewController::create();
        std::shared_ptr<SXPersonInfoEntity> chosen;
        facade().presentPageOnTarget(screen, [&](std::shared_ptr<SXPersonInfoEntity> person) { chosen = person; });
        auto picker = std::dynamic_pointer_cast<ui::ContactListPicker>(screen->presentedViewController());
        ASSERT_TRUE(picker) << version;
        ASSERT_TRUE(picker->simulateSelectContact(0)) << version;
        if (!chosen) picker->simulateSelectPhone(0);  // the older picker chooses a number
        ASSERT_TRUE(chosen) << version;
        EXPECT_FALSE(chosen->recordID) << version;
        EXPECT_EQ(chosen->displayName(), "张三") << version;
        EXPECT_EQ(chosen->phoneNumber.value_or("").substr(0, 13), "138-0013-8000") << version;
    }
}

// The choice follows the version read as a number, not its first part: 7.0 and 7.0.6 go to
// SXAddressBookIOS7Maneger, 7.1 through 8.4.1 to SXAddressBookIOS8Maneger, and 9.0 and 10.3.1 to
// SXAddressBookIOS9Maneger. 7.1 is the case where the minor part decides.
TEST_F(FacadeTest, BackEndFollowsTheVersionsLeadingDecimal) {
    const struct { const char* version; kvn::SXAddressBookBackEnd* backEnd; } cases[] = {
        {"7.0", &kvn::SXAddressBookIOS7Maneger::manager()}, {"7.0.6", &kvn::SXAddressBookIOS7Maneger::manager()},
        {"7.1", &kvn::SXAddressBookIOS8Maneger::manager()}, {"7.1.2", &kvn::SXAddressBookIOS8Maneger::manager()},
        {"8.4.1", &kvn::SXAddressBookIOS8Maneger::manager()}, {"9.0", &kvn::SXAddressBookIOS9Maneger::manager()},
        {"10.3.1", &kvn::SXAddressBookIOS9Maneger::manager()},
    };
    for (const auto& c : cases) {
        settings.set("SystemVersion", c.version);
        // Compared by address: backEnd() must return the very object that the chosen back end's
        // manager() returns.
        EXPECT_EQ(&SXAddressBookManager::backEnd(), c.backEnd) << c.version;
    }
}

TEST_F(FacadeTest, AuthorisationStatusPerBackEnd) {
    // ContactsAccess holds either a name or a raw number. The four names give 0 to 3 on both back
    // ends, while the raw 4 gives 2 before version 9 and 1 from 9 on, so the same raw value reads
    // differently per back end.
    const struct { fnd::Json setting; int before9, from9; } cases[] = {
        {"notDetermined", 0, 0}, {"restricted", 1, 1}, {"denied", 2, 2}, {"authorized", 3, 3}, {4, 2, 1},
    };
    for (const auto& c : cases) {
        settings.set("ContactsAccess", c.setting);
        settings.set("SystemVersion", "8.0");
        EXPECT_EQ(facade().getAuthStatus(), c.before9) << c.setting.dump();
        settings.set("SystemVersion", "9.0");
        EXPECT_EQ(facade().getAuthStatus(), c.from9) << c.setting.dump();
    }
    // Not asked yet: the request answers through the callbacks and is remembered.
    settings.set("ContactsAccess", "notDetermined");
    settings.set("ContactsAccessAnswer", "granted");
    std::string heard;
    facade().checkStatusAndDoSomethingSuccess([&] { heard += "yes"; }, [&] { heard += "no"; });
    // The granted answer reaches the callbacks through the main run loop; without running its
    // pending work here, heard would still be empty.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(heard, "yes");
    settings.set("ContactsAccess", "denied");
    facade().checkStatusAndDoSomethingSuccess([&] { heard += "yes"; }, [&] { heard += "no"; });
    // No run-loop pass comes before this check: with access denied, the failure callback has
    // already run inside the call, giving "yesno".
    EXPECT_EQ(heard, "yesno") << "refused at once";
}

TEST_F(FacadeTest, RecordDerivations) {
    // fullname is built through fullnameOf, so each case checks that join and its "(null)" removal
    // as well as the getters.
    const auto entity = [](std::optional<std::string> last, std::optional<std::string> first,
                           std::optional<std::string> phones) {
        SXPersonInfoEntity e;
        e.lastname = last;
        e.firstname = first;
        e.fullname = SXPersonInfoEntity::fullnameOf(last, first);
        e.phoneNumber = phones;
        return e;
    };
    // phones() splits on commas and drops dashes only, so "5-67,10086" gives 567 and 10086, while
    // "1 2,+86" keeps its space and plus. A nameless record shows its first number, 567, and reads
    // that as its pinyin. "(NULL)" and "(Null)" are removed whatever their case. With no name and
    // no number the display name is 未知, read as weizhi. The emoji, which has no reading, passes
    // through.
    const struct {
        SXPersonInfoEntity e;
        const char *fullname, *displayName, *pinyin;
        std::vector<std::string> phones;
    } cases[] = {
        {entity("张", "三", "5-67,10086"), "张三", "张三", "zhangsan", {"567", "10086"}},
        {entity({}, {}, "5-67,10086"), "", "567", "567", {"567", "10086"}},
        {entity("(NULL)", "Lee", {}), "Lee", "Lee", "Lee", {}},
        {entity("a(Null)b", {}, "1 2,+86"), "ab", "ab", "ab", {"1 2", "+86"}},
        {entity({}, "绿😀", {}), "绿😀", "绿😀", "lv😀", {}},
        {entity({}, {}, {}), "", "未知", "weizhi", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.fullname.value_or("?"), c.fullname);
        EXPECT_EQ(c.e.displayName(), c.displayName) << c.fullname;
        EXPECT_EQ(c.e.phones(), c.phones) << c.fullname;
        EXPECT_EQ(c.e.pinyin(), c.pinyin) << c.fullname;
    }
    // phoneTextOf skips empty numbers before joining with commas. A list with nothing left gives
    // no text at all rather than an empty one.
    EXPECT_EQ(SXPersonInfoEntity::phoneTextOf({"", "5-67", "", "10086"}), "5-67,10086");
    EXPECT_EQ(SXPersonInfoEntity::phoneTextOf({"", ""}), std::nullopt);
    // Han characters become their syllables with no separator, while the space and the Latin
    // letters are copied as they are.
    EXPECT_EQ(fnd::pinyinOf("李四 Adam"), "lisi Adam");

    // A name of a megabyte is read from its start only, cut between characters: a
    // search by pinyin costs it what a long name costs.
    std::string huge = "x";
    // huge is 1 byte plus 350000 three-byte characters, 1050001 bytes in all.
    for (int i = 0; i < 350000; ++i) huge += "张";
    const auto long_ = entity({}, huge, {});
    const std::string reading = long_.pinyin();
    // The upper bound is the reading of at most kPinyinBytes input bytes: each three-byte 张 reads
    // as the five letters zhang, plus one letter for the leading x. The lower bound shows the
    // reading is not cut far short of that.
    EXPECT_LE(reading.size(), SXPersonInfoEntity::kPinyinBytes / 3 * 5 + 1);
    EXPECT_GT(reading.size(), SXPersonInfoEntity::kPinyinBytes / 2);
    EXPECT_TRUE(reading.starts_with("xzhangzhang"));
    // Ending on a whole zhang shows the cut fell between characters, never inside a three-byte
    // sequence.
    EXPECT_TRUE(reading.ends_with("zhang")) << "whole characters read";
    // 长江 reads the same as its two characters read apart, so no reading depends on a neighbour.
    EXPECT_EQ(fnd::pinyinOf("长江"), fnd::pinyinOf("长") + fnd::pinyinOf("江")) << "one character at a time";
    const std::string longName(3000, 'x');
    // pinyinOf returns 3000 plain letters unchanged.
    EXPECT_EQ(fnd::pinyinOf(longName), longName);
}

// The cache keeps the start of a name longer than kNameBytes, cut between code points;
// it reads, searches and shows as the whole name, and the book keeps the whole name.
TEST_F(FacadeTest, LongNamesAreKeptByTheirStart) {
    // given is xy followed by 张 until it reaches 1 MiB: 2 + 349525 * 3 = 1048577 bytes. The second
    // contact has no family name and puts end past the cut.
    std::string given = "xy";
    while (given.size() < (1u << 20)) given += "张";
    userAdds({facadeContact("李", given, {"13800000001"}), facadeContact("", given + "end", {})});
    const auto cached = facade().allContacts();
    ASSERT_EQ(cached.size(), 2u);
    const auto& person = *cached[0];
    const std::size_t bound = SXPersonInfoEntity::kNameBytes;
    // 李 (3 bytes), "xy", then 张 by 张: the last whole one within the bound.
    const std::size_t fullEnd = 3 + 2 + (bound - 5) / 3 * 3, givenEnd = 2 + (bound - 2) / 3 * 3;
    EXPECT_EQ(person.fullname, "李" + given.substr(0, fullEnd - 3));
    EXPECT_EQ(person.firstname, given.substr(0, givenEnd));
    EXPECT_EQ(person.lastname, "李");
    // The second contact's full name is its given name alone, cut at the same point, so end never
    // reaches the cache.
    EXPECT_EQ(cached[1]->fullname, given.substr(0, givenEnd));

    SXPersonInfoEntity whole;
    whole.fullname = SXPersonInfoEntity::fullnameOf(std::string("李"), given);
    // The cut record gives the same pinyin as one holding the whole name. lixyzhang finds only the
    // first contact, while xy张张 is the start of both names and finds both.
    EXPECT_EQ(person.pinyin(), whole.pinyin());
    EXPECT_EQ(facade().searchContact("lixyzhang").size(), 1u);
    EXPECT_EQ(facade().searchContact("xy张张").size(), 2u);
    // The store itself still holds the whole given name; only the cache is cut.
    EXPECT_EQ(device::AddressBook::shared()->contacts()[0].givenName, given);

    // A long relay name is found again by what the cache keeps of it: nothing is added twice.
    facade().creatItemWithName(given + "1", "10086");
    // The second call adds nothing: the store goes from the two user contacts to three, not four.
    facade().creatItemWithName(given + "1", "10086");
    EXPECT_EQ(device::AddressBook::shared()->contacts().size(), 3u);

    // The full name's "(null)"s go before it is cut; a cut never splits a character.
    const struct { std::optional<std::string> last, first; std::size_t most; const char* full; } cases[] = {
        {"ab(nu", "ll)cd", 4, "abcd"}, {"(NULL)(null)", "张三", 4, "张"}, {{}, "张三", 5, "张"},
        {"a", {}, 0, ""}, {"a", "b", std::string::npos, "ab"},
    };
    // ab(nu and ll)cd join to ab(null)cd, and removing (null) leaves abcd, 4 bytes within a bound
    // of 4. Once both (null) forms are gone, 张三 is 6 bytes, so bounds of 4 and 5 keep only the
    // first three-byte 张. A bound of 0 leaves nothing, and npos cuts nothing.
    for (const auto& c : cases)
        EXPECT_EQ(SXPersonInfoEntity::fullnameOf(c.last, c.first, c.most), c.full)
            << c.last.value_or("-") << "/" << c.first.value_or("-") << "/" << c.most;
}

TEST_F(FacadeTest, SearchIsCaseSensitiveAndRewritesPhoneHits) {
    userAdds({facadeContact("张", "三", {"5-67", "10086"}), facadeContact("", "", {"5-67", "10086"}),
              facadeContact("", "Adam", {"1008611"})});
    // An empty or absent key finds nothing. Matching is case-sensitive: ZHANG finds nothing where
    // zhang finds 张三.
    EXPECT_TRUE(facade().searchContact("").empty());
    EXPECT_TRUE(facade().searchContact(std::nullopt).empty());
    EXPECT_TRUE(facade().searchContact("ZHANG").empty());
    EXPECT_EQ(names(facade().searchContact("zhang")), (std::vector<std::string>{"张三/5-67,10086"}));
    // The nameless contact's reading is its display name 567, its first number without the dash,
    // so 67 finds it there and its phone text stays untouched.
    EXPECT_EQ(names(facade().searchContact("67")), (std::vector<std::string>{"张三/567,10086", "567/5-67,10086"}))
        << "the named contact by its phone (rewritten), the nameless one by its pinyin (dashes kept)";
    EXPECT_EQ(facade().allContacts()[0]->phoneNumber, "567,10086") << "the cached record changed";
    // 10086 is among the numbers of 张三 and of the nameless contact, and it sits inside Adam's
    // 1008611, so all three match.
    EXPECT_EQ(names(facade().searchContact("10086")).size(), 3u);
    // After that search, phoneNumber() reads Adam's number.
    EXPECT_EQ(facade().phoneNumber(), "1008611");

    // Off the main thread the cached records are left as they are.
    facade().getPersonInfoArray();
    // getPersonInfoArray has re-read the store, so the cache again holds 5-67 with its dash. 56
    // occurs only in the dashless 567, yet the search from another thread still finds both
    // contacts.
    std::thread([] { EXPECT_EQ(SXAddressBookManager::manager().searchContact("56").size(), 2u); }).join();
    EXPECT_EQ(facade().allContacts()[0]->phoneNumber, "5-67,10086");
}

TEST_F(FacadeTest, EmptyBookCachesAnEmptyListAndGetPersonReadsFresh) {
    // An empty result still counts as a loaded cache: the contact added next does not appear until
    // getPersonInfoArray returns the re-read list.
    EXPECT_TRUE(facade().allContacts().empty());
    userAdds({facadeContact("李", "四", {"13800000000"})});
    EXPECT_TRUE(facade().allContacts().empty()) << "the cache until a re-read";
    // The uuid is the identifier on the default 10.3 back end.
    const auto id = device::AddressBook::shared()->contacts()[0].uuid;
    EXPECT_EQ(facade().getPerson(id)->displayName(), "李四") << "read fresh";
    EXPECT_EQ(facade().getPersonInfoArray().size(), 1u);
}

TEST_F(FacadeTest, HighlightIgnoresCaseWithoutOverlaps) {
    // Flattens the runs into (location, length) pairs in UTF-16 units and checks that every run
    // has the colour 246, 65, 65 out of 255.
    const auto ranges = [](const std::string& text, const std::string& key) {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        const auto lit = SXAddressBookManager::manager().highLight(text, key);
        for (const auto& run : lit->runs) {
            out.emplace_back(run.location, run.length);
            EXPECT_EQ(run.color, ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0));
        }
        return out;
    };
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    // Case is ignored in both text and key. Matches do not overlap, so in aaa the search for aa
    // resumes at index 2 and finds one match. Runs that touch merge, so ababa with AB gives
    // matches at 0 and 2, joined as 0 to 4.
    EXPECT_EQ(ranges("Zhang zhang", "zh"), (Ranges{{0, 2}, {6, 2}}));
    EXPECT_EQ(ranges("Zhang zhang", "ZH"), (Ranges{{0, 2}, {6, 2}}));
    EXPECT_EQ(ranges("aaa", "aa"), (Ranges{{0, 2}}));
    EXPECT_EQ(ranges("aaaa", "a"), (Ranges{{0, 4}})) << "matches that touch are one run";
    EXPECT_EQ(ranges("ababa", "AB"), (Ranges{{0, 4}}));
    // Locations count UTF-16 units, and 😀 takes two. In "a a😀a" the last a is at 5; in 😀İi😀ab the
    // ab starts at 2 + 1 + 1 + 2 = 6.
    EXPECT_EQ(ranges("a a😀a", "a"), (Ranges{{0, 1}, {2, 1}, {5, 1}}));
    EXPECT_EQ(ranges("😀İi😀ab", "AB"), (Ranges{{6, 2}})) << "UTF-16 ranges of the text itself";
    // An empty key, or one longer than the text, marks nothing but still returns a text; an absent
    // text returns nothing.
    EXPECT_EQ(ranges("abc", ""), Ranges{});
    EXPECT_EQ(ranges("ab", "abc"), Ranges{});
    EXPECT_FALSE(facade().highLight(std::nullopt, "a"));

    // A megabyte name is marked only where a row could show it: its start, in one run.
    const std::string huge = "张" + std::string(1 << 20, 'a');
    // huge is one 张, a single UTF-16 unit, then 1048576 letters a, so the one run starts at 1. Its
    // length lies between 1000 and 16384 units, while the text kept is the whole input.
    const auto lit = SXAddressBookManager::manager().highLight(huge, "a");
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->text, huge);
    ASSERT_EQ(lit->runs.size(), 1u);
    EXPECT_EQ(lit->runs.front().location, 1u);
    EXPECT_GT(lit->runs.front().length, 1000u);
    EXPECT_LE(lit->runs.front().length, 16u * 1024);
}

TEST_F(FacadeTest, PartyIsFoundByItsWholeNumber) {
    userAdds({facadeContact("", "Adam", {"1008611"}), facadeContact("张", "三", {"5-67", "10086"}),
              facadeContact("李", "四", {"+86 138-1234-5678"})});
    // 10086 finds 张三 although Adam's 1008611 contains it, since the whole number must match.
    // 13812345678 finds 李四, stored as +86 138-1234-5678, and so do the same digits with 86, 0086
    // or +86 in front. 567 finds the stored 5-67. 1008 is only part of a number. 861008611 finds
    // no one, though dropping its 86 would leave Adam's number.
    const struct { std::optional<std::string> party; const char* name; } cases[] = {
        {"10086", "张三"},         {"1008611", "Adam"},        {"13812345678", "李四"},
        {"8613812345678", "李四"}, {"008613812345678", "李四"}, {"+86 13812345678", "李四"},
        {"567", "张三"},           {"1008", nullptr},           {"", nullptr},
        {"abc", nullptr},          {std::nullopt, nullptr},     {"861008611", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = facade().contactWithPhone(c.party);
        if (c.name)
            EXPECT_EQ(found ? found->displayName() : "none", c.name) << c.party.value_or("none");
        else
            EXPECT_FALSE(found) << c.party.value_or("none");
    }
}

// Each TEST_P below runs twice: with 8.4 for a back end before 9, and with 10.3 for one from 9 on.
INSTANTIATE_TEST_SUITE_P(Flavours, FacadeTest, ::testing::Values("8.4", "10.3"));

// The relay contact: created once, replaces only what the facade made, never the user's.
TEST_P(FacadeTest, CreateNeverRemovesTheUsersContacts) {
    // The store holds A/2, AB/1 and a/1, and none of them matches name A and number 1 exactly, so
    // A/1 is added at the end. Repeating the call finds it and keeps its recordID. A/3 then
    // replaces that contact, not any user contact with name A or number 1.
    settings.set("SystemVersion", GetParam());
    userAdds({facadeContact("", "A", {"2"}), facadeContact("", "AB", {"1"}), facadeContact("", "a", {"1"})});
    facade().creatItemWithName("A", "1");
    EXPECT_EQ(names(facade().allContacts()),
              (std::vector<std::string>{"A/2", "AB/1", "a/1", "A/1"}));
    const auto created = facade().allContacts().back()->recordID;

    facade().creatItemWithName("A", "1");
    EXPECT_EQ(facade().allContacts().size(), 4u) << "already there";
    EXPECT_EQ(facade().allContacts().back()->recordID, created);

    facade().creatItemWithName("A", "3");
    EXPECT_EQ(names(facade().allContacts()), (std::vector<std::string>{"A/2", "AB/1", "a/1", "A/3"}))
        << "its own A/1 replaced";

    // A name of one letter that every other contact contains removes nothing of the user's.
    facade().creatItemWithName("a", "9");
    // The count rises from four to five, so the user's a/1 stays beside the new a/9.
    EXPECT_EQ(facade().allContacts().size(), 5u);

    // The user's own exact match: nothing changes.
    userAdds({facadeContact("", "B", {"7"})});
    // The re-read puts the user's B/7 in the facade's cache, so creating B/7 finds that exact
    // match and adds nothing, leaving six.
    facade().getPersonInfoArray();
    facade().creatItemWithName("B", "7");
    EXPECT_EQ(facade().allContacts().size(), 6u);
}

TEST_P(FacadeTest, CreateWithMissingPartsPerBackEnd) {
    // From 9 on, an absent name and number become defaultname and 10086, and an empty name with
    // number 5 shows as 5/5. Before 9, neither call adds a contact.
    settings.set("SystemVersion", GetParam());
    const bool from9 = std::string(GetParam()) == "10.3";
    facade().creatItemWithName(std::nullopt, std::nullopt);
    facade().creatItemWithName("", "5");
    if (from9)
        EXPECT_EQ(names(facade().allContacts()), (std::vector<std::string>{"defaultname/10086", "5/5"}));
    else
        EXPECT_TRUE(facade().allContacts().empty()) << "nothing created, the cache re-read";
}

TEST_P(FacadeTest, IdentifiersThatNameNothing) {
    settings.set("SystemVersion", GetParam());
    userAdds({facadeContact("张", "三", {"1"})});
    const auto stored = device::AddressBook::shared()->contacts()[0];
    // The 10.3 back end names a contact by its uuid, and the 8.4 back end by its numeric recordId
    // written as text. Each run then tries the other back end's kind of identifier.
    const std::string own = std::string(GetParam()) == "10.3" ? stored.uuid : std::to_string(stored.recordId);
    const std::string other = std::string(GetParam()) == "10.3" ? std::to_string(stored.recordId) : stored.uuid;
    EXPECT_EQ(facade().getPerson(own)->displayName(), "张三");
    // None of these ids names the contact: the other kind of id, empty, 0, -1,
    // 12345678901234567890 (above the largest signed 64-bit value, 9223372036854775807), and a
    // valid recordId followed by AB. Each gives the placeholder 未知 with no phones, and removing by
    // it must leave the store alone.
    for (const std::string& id : {other, std::string(), std::string("0"), std::string("-1"),
                                  std::string("12345678901234567890"), std::to_string(stored.recordId) + "AB"}) {
        const auto person = facade().getPerson(id);
        EXPECT_EQ(person->displayName(), "未知") << id;
        EXPECT_TRUE(person->phones().empty()) << id;
        SXAddressBookManager::backEnd().addressBookRemoveRecord(id);
    }
    EXPECT_EQ(device::AddressBook::shared()->contacts().size(), 1u) << "nothing removed";
}

TEST_P(FacadeTest, BadNamesAndNumbersDoNotBreakTheRecord) {
    settings.set("SystemVersion", GetParam());
    // Three awkward contacts: a name of spaces with an empty second number; a (null) family name
    // with emoji and a number made only of dashes; and a given name of 1000 letters z.
    userAdds({facadeContact("", "   ", {"+86 1a b", ""}), facadeContact("(null)", "😀😀", {"--"}),
              facadeContact("", std::string(1000, 'z'), {})});
    const auto all = facade().allContacts();
    ASSERT_EQ(all.size(), 3u);
    // Spaces alone count as a name here and are shown as they are; the empty number is left out of
    // phones().
    EXPECT_EQ(all[0]->displayName(), "   ");
    EXPECT_EQ(all[0]->phones(), (std::vector<std::string>{"+86 1a b"}));
    EXPECT_EQ(all[1]->fullname, "😀😀");
    // The number -- is kept in the record, but phones() drops its dashes and so lists one empty
    // string.
    EXPECT_EQ(all[1]->phones(), (std::vector<std::string>{""}));
    EXPECT_EQ(facade().searchContact("😀").size(), 1u);
    const auto lit = facade().highLight(all[1]->displayName(), "😀");
    // Each 😀 in 😀😀 takes two UTF-16 units and the two touch, so the run spans 0 to 4, the display
    // name's whole UTF-16 length.
    ASSERT_EQ(lit->runs.size(), 1u) << "the two matches touch";
    EXPECT_EQ(lit->runs[0].location, 0u);
    EXPECT_EQ(lit->runs[0].length, fnd::utf16Length(all[1]->displayName()));
    // 1000 ASCII letters come through pinyin() unchanged, all 1000 bytes.
    EXPECT_EQ(all[2]->pinyin().size(), 1000u);
}

TEST_F(FacadeTest, CreatedIdsOfTheWrongShapeAreSkipped) {
    // The stored identifier list mixes a number, null and the text x. Afterwards it holds two
    // entries, the text one and the new id, and the store holds the one created contact.
    fnd::UserDefaults::standard().set(SXAddressBookManager::kCreatedContactsKey,
                                      fnd::Json{{"identifier", fnd::Json::array({1, nullptr, "x"})}});
    facade().creatItemWithName("A", "1");
    EXPECT_EQ(facade().allContacts().size(), 1u);
    const auto stored = fnd::UserDefaults::standard().dictionary(SXAddressBookManager::kCreatedContactsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["identifier"].size(), 2u) << "the new id and the text entry";
}

}  // namespace
