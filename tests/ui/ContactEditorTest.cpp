// The new-contact editor: a form of fields a person types into; "完成" stores the
// contact and reports it, "取消" reports none.

#include "platform/ui/ContactEditor.h"

#include "platform/device/AddressBook.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Records every outcome the editor reports: a contact when one was stored, or nullopt when none
// was.
class EditorListener : public ui::ContactEditorDelegate {
public:
    void contactEditorDidComplete(ui::ContactEditorViewController&,
                                  const std::optional<device::AddressBookContact>& saved) override {
        reports.push_back(saved);
    }
    std::vector<std::optional<device::AddressBookContact>> reports;
};

class ContactEditorTest : public kvntest::TempHomeTest {
protected:
    void TearDown() override {
        // Detaching the root controller and resetting the shared keyboard keep the on-screen state
        // from reaching the next test.
        if (window) window->setRootViewController(nullptr);
        ui::Keyboard::reset();
        kvntest::TempHomeTest::TearDown();
    }
    // The editor of `contact` on the screen, its delegate the listener.
    std::shared_ptr<ui::ContactEditorViewController> show(device::AddressBookContact contact = {}) {
        // The editor is put on a fresh key window and laid out, so its fields have real frames for
        // taps.
        auto editor = ui::ContactEditorViewController::create(std::move(contact));
        editor->setDelegate(listener);
        window = ui::Window::create();
        window->setRootViewController(editor);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return editor;
    }
    // A finger on the window where the row's field is, then the keys of `text`.
    void type(ui::ContactEditorViewController& editor, ui::IndexPath path, const std::string& text) {
        auto field = editor.fieldAtIndexPath(path);
        ASSERT_TRUE(field) << path.section << "," << path.row;
        // Scrolling the row into view before the tap matters because the tap is hit-tested in
        // window coordinates at the field's centre. A row off screen would not receive it.
        editor.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::None, false);
        editor.tableView()->layoutIfNeeded();
        window->simulateTapAt(field->convertPointTo(field->bounds().center(), window.get()));
        // If a precondition fails, these ASSERTs return only from this helper, not from the test
        // that called it.
        ASSERT_TRUE(field->isFirstResponder()) << path.section << "," << path.row;
        field->simulateTyping(text);
    }

    kvntest::VirtualClock clock;
    std::shared_ptr<EditorListener> listener = std::make_shared<EditorListener>();
    std::shared_ptr<ui::Window> window;
};

using Editor = ui::ContactEditorViewController;
// The rows of the name section, in order: family name, given name, nickname. The test below checks
// this order through the placeholders.
const ui::IndexPath kFamilyRow{Editor::kNameSection, 0}, kGivenRow{Editor::kNameSection, 1},
    kNickRow{Editor::kNameSection, 2};

TEST_F(ContactEditorTest, DoneSavesTheNumberAndAnEmptyWorkAddress) {
    device::AddressBookContact contact;
    contact.phones.push_back({0, device::ContactLabel::kMobile, "13800000000"});
    contact.addresses.push_back({device::ContactLabel::kWork, "", "", "", ""});
    auto editor = ui::ContactEditorViewController::create(contact);
    editor->setDelegate(listener);
    // Loading the view is enough here: the contact is edited directly and Done is simulated
    // without any window.
    editor->view();
    editor->contact().givenName = "王五";  // typed by the user
    // The contact carries a number, so Done saves it. An address whose parts are all empty is
    // still stored, keeping its label.
    ASSERT_TRUE(editor->simulateDone());
    ASSERT_EQ(listener->reports.size(), 1u);
    ASSERT_TRUE(listener->reports[0]);
    const auto& saved = *listener->reports[0];
    // The saved copy that is reported back carries the record id and uuid the book assigned.
    EXPECT_GT(saved.recordId, 0);
    const auto stored = device::AddressBook::shared()->contact(saved.uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->givenName, "王五");
    ASSERT_EQ(stored->phones.size(), 1u);
    EXPECT_EQ(stored->phones[0].label, device::ContactLabel::kMobile);
    ASSERT_EQ(stored->addresses.size(), 1u);
    EXPECT_EQ(stored->addresses[0].label, device::ContactLabel::kWork);
    EXPECT_EQ(stored->addresses[0].street + stored->addresses[0].postalCode, "");

    // Editing a stored contact updates it in place.
    auto again = ui::ContactEditorViewController::create(*stored);
    again->setDelegate(listener);
    again->contact().phones.push_back({0, device::ContactLabel::kMain, "10086"});
    ASSERT_TRUE(again->simulateDone());
    const auto all = device::AddressBook::shared()->contacts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].phones.size(), 2u);
}

TEST_F(ContactEditorTest, CancelAndFailedSavesReportNone) {
    auto editor = ui::ContactEditorViewController::create({});
    editor->setDelegate(listener);
    // Cancel reports nullopt at once, without saving.
    editor->simulateCancel();
    {
        // With contacts access denied, Done fails. It returns false and still reports nullopt, so
        // the book stays empty.
        kvntest::ScopedSettings settings{{"ContactsAccess", "denied"}};
        EXPECT_FALSE(editor->simulateDone());
    }
    ASSERT_EQ(listener->reports.size(), 2u);
    EXPECT_FALSE(listener->reports[0]);
    EXPECT_FALSE(listener->reports[1]);
    EXPECT_TRUE(device::AddressBook::shared()->contacts().empty());
}

TEST_F(ContactEditorTest, TypedNamesAndNumberAreSavedAndTheEmptyNumberIsDropped) {
    auto editor = show();
    const auto done = editor->doneButton();
    EXPECT_FALSE(done->isEnabled());
    EXPECT_EQ(editor->fieldAtIndexPath(kFamilyRow)->placeholder(), "姓氏");
    EXPECT_EQ(editor->fieldAtIndexPath(kGivenRow)->placeholder(), "名字");
    EXPECT_EQ(editor->fieldAtIndexPath(kNickRow)->placeholder(), "昵称");
    // The tap on the disabled button reaches no delegate.
    done->simulateTap();
    EXPECT_TRUE(listener->reports.empty()) << "a contact without name or number is not saved";

    type(*editor, kFamilyRow, "钱");
    type(*editor, kGivenRow, "Zora");
    EXPECT_EQ(editor->contact().familyName, "钱");
    EXPECT_EQ(editor->contact().givenName, "Zora");
    EXPECT_TRUE(done->isEnabled());

    // "添加电话" adds a mobile number whose field takes the caret and the phone keys.
    ASSERT_TRUE(editor->tableView()->simulateTapRow(editor->addPhoneIndexPath()));
    ASSERT_EQ(editor->contact().phones.size(), 1u);
    auto number = editor->fieldAtIndexPath({Editor::kPhoneSection, 0});
    ASSERT_TRUE(number);
    EXPECT_TRUE(number->isFirstResponder());
    EXPECT_EQ(number->keyboardType(), ui::KeyboardType::PhonePad);
    number->simulateTyping("13912345678");
    // The second number is added and left empty, so on save it is dropped and only the typed one
    // is stored.
    ASSERT_TRUE(editor->tableView()->simulateTapRow(editor->addPhoneIndexPath()));
    EXPECT_EQ(editor->contact().phones.size(), 2u);
    EXPECT_TRUE(editor->fieldAtIndexPath({Editor::kPhoneSection, 1})->isFirstResponder());

    done->simulateTap();
    ASSERT_EQ(listener->reports.size(), 1u);
    ASSERT_TRUE(listener->reports[0]);
    const auto stored = device::AddressBook::shared()->contact(listener->reports[0]->uuid);
    ASSERT_TRUE(stored);
    // name() joins the family name and the given name with no space between them.
    EXPECT_EQ(stored->name(), "钱Zora");
    ASSERT_EQ(stored->phones.size(), 1u) << "the number left empty is dropped";
    EXPECT_EQ(stored->phones[0].label, device::ContactLabel::kMobile);
    EXPECT_EQ(stored->phones[0].number, "13912345678");
    // Saving also dismisses the keyboard.
    EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(ContactEditorTest, DoneTakesATapOnceANameOrNumberIsTyped) {
    device::AddressBookContact withEmptyNumber;
    withEmptyNumber.phones.push_back({1, device::ContactLabel::kMobile, ""});
    const ui::IndexPath numberRow{Editor::kPhoneSection, 0};
    const struct {
        ui::IndexPath row;
        std::string typed;
        bool enabled;
    } cases[] = {
        {kFamilyRow, "张", true}, {kGivenRow, "三", true}, {kNickRow, "小张", true},
        {numberRow, "10086", true}, {kGivenRow, "  ", false}, {numberRow, " ", false},
    };
    for (const auto& c : cases) {
        auto editor = show(withEmptyNumber);
        EXPECT_FALSE(editor->doneButton()->isEnabled());
        type(*editor, c.row, c.typed);
        EXPECT_EQ(editor->doneButton()->isEnabled(), c.enabled) << c.row.section << "," << c.row.row << " " << c.typed;
        // Emptied again, it takes none.
        for (std::size_t i = 0; i < c.typed.size(); ++i) editor->fieldAtIndexPath(c.row)->simulateDeleteBackward();
        EXPECT_FALSE(editor->doneButton()->isEnabled()) << c.typed;
    }
    // A number the flows put in counts from the start.
    EXPECT_TRUE(show({0, "", "", "", "", {{1, device::ContactLabel::kMobile, "10086"}}, {}})->doneButton()->isEnabled());
}

TEST_F(ContactEditorTest, TheAddressPartsAreFieldsAndCancelKeepsNothingTyped) {
    device::AddressBookContact contact;
    contact.phones.push_back({1, device::ContactLabel::kMobile, "13800000000"});
    contact.addresses.push_back({device::ContactLabel::kWork, "", "", "", ""});
    auto editor = show(contact);
    type(*editor, kGivenRow, "王五");
    const std::string parts[] = {"人民路1号", "杭州", "浙江", "310000"};
    // The address rows are street, city, state and postal code, in that order, matching the parts
    // array.
    for (int i = 0; i < Editor::kAddressRows; ++i) type(*editor, {Editor::kAddressSection, i}, parts[i]);
    const auto& address = editor->contact().addresses.at(0);
    EXPECT_EQ(address.street + "|" + address.city + "|" + address.state + "|" + address.postalCode,
              "人民路1号|杭州|浙江|310000");

    // Cancel stores nothing, although a name and every address part were typed.
    editor->cancelButton()->simulateTap();
    ASSERT_EQ(listener->reports.size(), 1u);
    EXPECT_FALSE(listener->reports[0]);
    EXPECT_TRUE(device::AddressBook::shared()->contacts().empty());

    // Saved, the address is kept with its label.
    editor = show(contact);
    type(*editor, {Editor::kAddressSection, 1}, "杭州");
    editor->doneButton()->simulateTap();
    const auto all = device::AddressBook::shared()->contacts();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].addresses.size(), 1u);
    EXPECT_EQ(all[0].addresses[0].label, device::ContactLabel::kWork);
    EXPECT_EQ(all[0].addresses[0].city, "杭州");
}

TEST_F(ContactEditorTest, TheEditedFieldStaysAboveTheKeyboard) {
    device::AddressBookContact contact;
    // Three numbers and the address push the last address row far enough down for the keyboard to
    // cover it.
    for (int i = 0; i < 3; ++i) contact.phones.push_back({i + 1, device::ContactLabel::kMobile, "1380000000" + std::to_string(i)});
    contact.addresses.push_back({device::ContactLabel::kWork, "", "", "", ""});
    auto editor = show(contact);
    const auto table = editor->tableView();
    const ui::IndexPath last{Editor::kAddressSection, Editor::kAddressRows - 1};
    type(*editor, last, "310000");
    ASSERT_TRUE(ui::Keyboard::isVisible());
    // Advancing the clock by one lets the keyboard's appearance and the scroll adjustment take
    // effect.
    clock.advance(1);
    EXPECT_EQ(table->contentInset().bottom, ui::Keyboard::kHeight);
    const auto row = table->rectForRowAtIndexPath(last);
    // The row must lie fully between the top of the visible content and the top edge of the
    // keyboard.
    const double visibleBottom = table->contentOffset().y + table->bounds().height() - ui::Keyboard::kHeight;
    EXPECT_LE(row.maxY(), visibleBottom);
    EXPECT_GE(row.minY(), table->contentOffset().y);

    editor->fieldAtIndexPath(last)->resignFirstResponder();
    // Once the keyboard is gone, the bottom inset returns to 0 and the offset is back within the
    // content's scroll range.
    clock.advance(1);
    EXPECT_EQ(table->contentInset().bottom, 0);
    EXPECT_LE(table->contentOffset().y, table->maxContentOffset().y);
}

// A name longer than any list keeps of it comes back whole after the form is saved.
TEST_F(ContactEditorTest, AStoredContactKeepsItsWholeNameWhenEdited) {
    device::AddressBookContact contact;
    contact.givenName = std::string(100 * 1024, 'a') + "末";
    contact.familyName = "长";
    device::ContactSaveRequest request;
    request.adds.push_back(contact);
    // Executing the request fills in the uuid of the added contact, so it is read back from
    // request.adds.
    ASSERT_TRUE(device::AddressBook::shared()->execute(request));
    const auto stored = device::AddressBook::shared()->contact(request.adds[0].uuid);
    ASSERT_TRUE(stored);

    auto editor = show(*stored);
    // The field shows the whole given name of more than 100 KiB.
    EXPECT_EQ(editor->fieldAtIndexPath(kGivenRow)->text(), contact.givenName);
    type(*editor, kNickRow, "小长");
    editor->doneButton()->simulateTap();
    const auto saved = device::AddressBook::shared()->contacts();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].givenName, contact.givenName);
    EXPECT_EQ(saved[0].familyName, "长");
    EXPECT_EQ(saved[0].nickname, "小长");
}

}  // namespace
