#include "subnumber/ContactsPreload.h"

#include "subnumber/ChineseString.h"

#include <future>
#include <mutex>

namespace kvn {

namespace {

std::mutex gMutex;
std::shared_future<ContactsPreload::PersonList> gReading;  // valid while a reading is under way
unsigned gReadings = 0;                                   // started so far

}  // namespace

void ContactsPreload::run() {
    std::promise<PersonList> reading;
    unsigned mine = 0;
    {
        std::lock_guard lock(gMutex);
        gReading = reading.get_future().share();
        mine = ++gReadings;
    }
    PersonList contacts = SXAddressBookManager::manager().getPersonInfoArray();
    reading.set_value(contacts);
    {
        std::lock_guard lock(gMutex);
        if (gReadings == mine) gReading = {};  // a later start's reading stays
    }
    ChineseString::prepare({contacts.begin(), contacts.end()});
}

ContactsPreload::PersonList ContactsPreload::contacts() {
    std::shared_future<PersonList> reading;
    {
        std::lock_guard lock(gMutex);
        reading = gReading;
    }
    if (reading.valid()) return reading.get();
    return SXAddressBookManager::manager().allContacts();
}

}  // namespace kvn
