#pragma once
// The three address-book back ends of the facade and the operations they share.
// Before system 9 the phone's record interface (int32 record ids written as decimal
// text); from 9 on its contacts interface (UUID identifiers). All three work on the
// one address book of device::AddressBook::shared().

#include "core/SXPersonInfoEntity.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {
struct AddressBookContact;
}
namespace ui {
class ViewController;
}

namespace kvn {

class SXAddressBookBackEnd {
public:
    using ChooseAction = std::function<void(std::shared_ptr<SXPersonInfoEntity>)>;
    enum class Flavour { Record, Identifier };

    virtual ~SXAddressBookBackEnd() = default;

    virtual Flavour flavour() const = 0;
    // 0 not asked, 1 restricted, 2 denied, 3 granted.
    virtual int getAuthStatus() = 0;
    // Calls success when access is granted, failure when not (on the main loop).
    void askUserWithSuccess(std::function<void()> success, std::function<void()> failure);
    virtual std::vector<std::shared_ptr<SXPersonInfoEntity>> getPersonInfoArray() = 0;
    // An empty record when the identifier names no contact.
    virtual std::shared_ptr<SXPersonInfoEntity> getPerson(const std::optional<std::string>& recordID) = 0;
    virtual std::shared_ptr<SXPersonInfoEntity> pasteToSXPersonInfoEntity(const device::AddressBookContact& contact) = 0;
    // Adds a contact with the name as given name and the phone as its one mobile number;
    // the new contact's identifier, none when nothing was created.
    virtual std::optional<std::string> creatItemWithName(const std::optional<std::string>& name,
                                                         const std::optional<std::string>& phone) = 0;
    virtual void addressBookRemoveRecord(const std::optional<std::string>& recordID) = 0;
    virtual void presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target, ChooseAction chooseAction) = 0;

    ChooseAction chooseAction;

protected:
    // Entity fields every back end fills alike: names and full name (their kept starts,
    // SXPersonInfoEntity::kNameBytes), phone text.
    static std::shared_ptr<SXPersonInfoEntity> entityOf(const device::AddressBookContact& contact,
                                                        std::optional<std::string> recordID,
                                                        const std::vector<std::string>& numbers);
};

// Before system 7.1.
class SXAddressBookIOS7Maneger : public SXAddressBookBackEnd {
public:
    static SXAddressBookIOS7Maneger& manager();

    Flavour flavour() const override { return Flavour::Record; }
    int getAuthStatus() override;
    std::vector<std::shared_ptr<SXPersonInfoEntity>> getPersonInfoArray() override;
    std::shared_ptr<SXPersonInfoEntity> getPerson(const std::optional<std::string>& recordID) override;
    std::shared_ptr<SXPersonInfoEntity> pasteToSXPersonInfoEntity(const device::AddressBookContact& contact) override;
    std::optional<std::string> creatItemWithName(const std::optional<std::string>& name,
                                                 const std::optional<std::string>& phone) override;
    void addressBookRemoveRecord(const std::optional<std::string>& recordID) override;
    void presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target, ChooseAction chooseAction) override;

    // The record id an identifier names: only an all-digit text within int32 above 0.
    static std::optional<std::int32_t> recordIdOf(const std::optional<std::string>& recordID);

protected:
    SXAddressBookIOS7Maneger();
    // Whether the picker closes itself after a phone number (system 7.1 on).
    virtual bool pickerDismissesItself() const { return false; }

private:
    std::shared_ptr<void> pickerDelegate_;
};

// From system 7.1 to 8.x: as iOS 7, with the newer picker.
class SXAddressBookIOS8Maneger : public SXAddressBookIOS7Maneger {
public:
    static SXAddressBookIOS8Maneger& manager();

protected:
    SXAddressBookIOS8Maneger() = default;
    bool pickerDismissesItself() const override { return true; }
};

// From system 9.
class SXAddressBookIOS9Maneger : public SXAddressBookBackEnd {
public:
    static SXAddressBookIOS9Maneger& manager();

    Flavour flavour() const override { return Flavour::Identifier; }
    int getAuthStatus() override;
    std::vector<std::shared_ptr<SXPersonInfoEntity>> getPersonInfoArray() override;
    std::shared_ptr<SXPersonInfoEntity> getPerson(const std::optional<std::string>& recordID) override;
    std::shared_ptr<SXPersonInfoEntity> pasteToSXPersonInfoEntity(const device::AddressBookContact& contact) override;
    std::optional<std::string> creatItemWithName(const std::optional<std::string>& name,
                                                 const std::optional<std::string>& phone) override;
    void addressBookRemoveRecord(const std::optional<std::string>& recordID) override;
    void presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target, ChooseAction chooseAction) override;

private:
    SXAddressBookIOS9Maneger() = default;
    std::shared_ptr<void> pickerDelegate_;
};

}  // namespace kvn
