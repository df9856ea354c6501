#pragma once
// The address-book facade of the sub-number mode: one object for the whole run that
// picks a back end by the system version on every call, keeps a cached list of all
// contacts, searches it, highlights search keys, reads single contacts and creates
// the relay contact.
//
// The cache is one list that a re-read swaps whole; readers take a snapshot, so a
// re-read on the global queue never disturbs a reader. The search rewrites a cached
// record's phone text only on the main thread.

#include "core/SXAddressBookBackEnd.h"
#include "core/SXPersonInfoEntity.h"
#include "platform/ui/AttributedText.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

namespace kvn {

class SXAddressBookManager {
public:
    using PersonList = std::vector<std::shared_ptr<SXPersonInfoEntity>>;

    static SXAddressBookManager& manager();
    // The back end for the running system version: up to 7.0 the iOS 7 one, from 9.0
    // the iOS 9 one, the iOS 8 one between.
    static SXAddressBookBackEnd& backEnd();

    int getAuthStatus();
    void askUserWithSuccess(std::function<void()> success, std::function<void()> failure);
    // Granted: success at once; restricted or denied: failure at once; not asked yet:
    // asks with the same two callbacks.
    void checkStatusAndDoSomethingSuccess(std::function<void()> success, std::function<void()> failure);

    // Reads every contact, caches the list and returns it. Safe on any thread.
    PersonList getPersonInfoArray();
    // The cached list, read first when none is cached.
    PersonList allContacts();
    // The cached list; none when none is cached.
    std::optional<PersonList> cachedContacts() const;
    // One contact read fresh from the address book; an empty record when none matches.
    std::shared_ptr<SXPersonInfoEntity> getPerson(const std::optional<std::string>& recordID);
    // Cached contacts whose full name (its kept start, SXPersonInfoEntity::kNameBytes),
    // pinyin or dash-free phone text contains the key (case matters), in cache order. A
    // phone hit on the main thread leaves the cached record's phone text without dashes.
    PersonList searchContact(const std::optional<std::string>& key);
    // The text with every occurrence of the key (case ignored, no overlaps) coloured
    // RGB 246, 65, 65, within the text's first 16 KiB (more than a row shows); none for none.
    std::optional<ui::AttributedText> highLight(const std::optional<std::string>& text,
                                                const std::optional<std::string>& key);
    // Makes sure one contact with exactly this name and phone text exists: when none
    // does, removes the contacts of that full name that this facade created earlier,
    // creates the contact and re-reads the cache. Contacts of the user are never removed.
    // Names compare by the start the cache keeps of them (SXPersonInfoEntity::kNameBytes).
    void creatItemWithName(const std::optional<std::string>& name, const std::optional<std::string>& phone);
    // The cached contact one of whose phones is the number: digits only, a leading
    // "0086" or "86" dropped when 11 digits remain; none for a number without digits.
    std::shared_ptr<SXPersonInfoEntity> contactWithPhone(const std::optional<std::string>& number);
    static std::string comparablePhone(const std::string& number);

    void presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target,
                             SXAddressBookBackEnd::ChooseAction chooseAction);

    // The raw phone text of the contact the last search tested last, without "-".
    std::string phoneNumber() const;

    // The user-defaults key under which the ids of created contacts are kept, per flavour.
    static constexpr const char* kCreatedContactsKey = "SXAddressBookCreatedContacts";

    // Drops the cache (between tests).
    void reset();

private:
    SXAddressBookManager() = default;
    std::shared_ptr<const PersonList> snapshot() const;

    std::shared_ptr<const PersonList> allContacts_;  // through std::atomic_load/store
    mutable std::mutex phoneMutex_;
    std::optional<std::string> phoneNumber_;
};

}  // namespace kvn
