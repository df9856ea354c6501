/*
 * Thin front over the preferences store's list of marked contacts. loadAllXHContacts turns each
 * stored entry back into a full address-book record by its identifier.
 */
#include "subnumber/XHContactManager.h"

#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"

namespace kvn {

XHContactManager& XHContactManager::shareInstance() {
    static XHContactManager instance;
    return instance;
}

std::vector<std::shared_ptr<SXPersonInfoEntity>> XHContactManager::loadAllXHContacts() {
    auto contacts = PreferencesMgr::selectXHContacts();
    // Each stored entry is swapped for the book's current record under the same identifier.
    for (auto& contact : contacts) contact = SXAddressBookManager::manager().getPerson(contact->recordID);
    return contacts;
}

bool XHContactManager::addXHContact(const std::optional<std::string>& recordID) {
    return PreferencesMgr::insertXHContact(recordID);
}

bool XHContactManager::deleteXHContact(const std::optional<std::string>& recordID) {
    return PreferencesMgr::deleteXHContact(recordID);
}

bool XHContactManager::isXHContact(const std::optional<std::string>& recordID) {
    return PreferencesMgr::isXHContact(recordID);
}

}  // namespace kvn
