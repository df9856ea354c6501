#pragma once
// The phone's editor of a new contact (the new-person editor before system 9, the
// new-contact editor from 9 on; both behave alike here): a bar with "取消" and
// "完成" over the contact's names, numbers and addresses.
//
// "完成" saves the contact in the address book (device::AddressBook::shared()):
// a contact whose identifier names a stored contact is updated, any other is added.
// The delegate then hears the saved contact as the store holds it; after "取消",
// or when the save fails, it hears none. The editor does not dismiss itself.
// Tests and the tour drive it with the simulate… operations.

#include "platform/device/AddressBook.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

namespace ui {

class Label;
class ContactEditorViewController;

class ContactEditorDelegate {
public:
    virtual ~ContactEditorDelegate() = default;
    virtual void contactEditorDidComplete(ContactEditorViewController&,
                                          const std::optional<device::AddressBookContact>& saved) = 0;
};

class ContactEditorViewController : public ViewController, public TableViewDataSource {
public:
    static constexpr double kBarHeight = 64;

    static std::shared_ptr<ContactEditorViewController> create(device::AddressBookContact contact);

    // The contact as edited so far; the user's typing changes it.
    device::AddressBookContact& contact() { return contact_; }
    const device::AddressBookContact& contact() const { return contact_; }
    std::shared_ptr<ContactEditorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContactEditorDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }

    // "完成": saves and reports; returns whether the save succeeded.
    bool simulateDone();
    // "取消": reports none.
    void simulateCancel();

    void loadView() override;
    int numberOfSectionsInTableView(TableView&) override;
    int numberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override;

    explicit ContactEditorViewController(device::AddressBookContact contact);

private:
    void finish(const std::optional<device::AddressBookContact>& saved);

    device::AddressBookContact contact_;
    std::weak_ptr<ContactEditorDelegate> delegate_;
    std::shared_ptr<TableView> tableView_;
};

}  // namespace ui
