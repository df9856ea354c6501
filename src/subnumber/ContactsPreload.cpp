#include "subnumber/ContactsPreload.h"

#include <future>
#include <mutex>

namespace kvn {

namespace {

struct Built {
    ContactsPreload::PersonList contacts;
    ContactsPreload::Sections sections;
};

std::mutex gMutex;
std::shared_future<ContactsPreload::PersonList> gReading;  // valid while a reading is under way
std::shared_future<void> gBuilding;                         // valid while the latest start builds its sections
std::optional<Built> gBuilt;                                // the latest start's sections, until taken
unsigned gReadings = 0;                                     // started so far

}  // namespace

void ContactsPreload::run() {
    std::promise<PersonList> reading;
    std::promise<void> building;
    unsigned mine = 0;
    {
        std::lock_guard lock(gMutex);
        gReading = reading.get_future().share();
        gBuilding = building.get_future().share();
        gBuilt.reset();
        mine = ++gReadings;
    }
    PersonList contacts = SXAddressBookManager::manager().getPersonInfoArray();
    reading.set_value(contacts);
    {
        std::lock_guard lock(gMutex);
        if (gReadings == mine) gReading = {};  // a later start's reading stays
    }
    // The build works out the names' keys as it goes (kept for the process).
    Sections sections = ChineseString::LetterSortArray({contacts.begin(), contacts.end()});
    {
        std::lock_guard lock(gMutex);
        if (gReadings == mine) {
            gBuilt = Built{std::move(contacts), std::move(sections)};
            gBuilding = {};
        }
    }
    building.set_value();
}

ContactsPreload::PersonList ContactsPreload::contacts(bool* readNow) {
    std::shared_future<PersonList> reading;
    {
        std::lock_guard lock(gMutex);
        reading = gReading;
    }
    if (readNow) *readNow = true;
    if (reading.valid()) return reading.get();
    auto& book = SXAddressBookManager::manager();
    if (auto cached = book.cachedContacts()) {
        if (readNow) *readNow = false;
        return *cached;
    }
    return book.getPersonInfoArray();
}

std::optional<ContactsPreload::Sections> ContactsPreload::takeSections(const PersonList& contacts) {
    std::shared_future<void> building;
    {
        std::lock_guard lock(gMutex);
        building = gBuilding;
    }
    if (building.valid()) building.wait();
    std::lock_guard lock(gMutex);
    if (!gBuilt || gBuilt->contacts != contacts) return std::nullopt;
    Sections sections = std::move(gBuilt->sections);
    gBuilt.reset();
    return sections;
}

}  // namespace kvn
