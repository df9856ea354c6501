// The new-contact editor: "完成" stores the contact and reports it, "取消" reports none.

#include "platform/ui/ContactEditor.h"

#include "platform/device/AddressBook.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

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
    std::shared_ptr<EditorListener> listener = std::make_shared<EditorListener>();
};

TEST_F(ContactEditorTest, DoneSavesTheNumberAndAnEmptyWorkAddress) {
    device::AddressBookContact contact;
    contact.phones.push_back({0, device::ContactLabel::kMobile, "13800000000"});
    contact.addresses.push_back({device::ContactLabel::kWork, "", "", "", ""});
    auto editor = ui::ContactEditorViewController::create(contact);
    editor->setDelegate(listener);
    editor->view();
    editor->contact().givenName = "王五";  // typed by the user
    ASSERT_TRUE(editor->simulateDone());
    ASSERT_EQ(listener->reports.size(), 1u);
    ASSERT_TRUE(listener->reports[0]);
    const auto& saved = *listener->reports[0];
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
    editor->simulateCancel();
    {
        kvntest::ScopedSettings settings{{"ContactsAccess", "denied"}};
        EXPECT_FALSE(editor->simulateDone());
    }
    ASSERT_EQ(listener->reports.size(), 2u);
    EXPECT_FALSE(listener->reports[0]);
    EXPECT_FALSE(listener->reports[1]);
    EXPECT_TRUE(device::AddressBook::shared()->contacts().empty());
}

}  // namespace
