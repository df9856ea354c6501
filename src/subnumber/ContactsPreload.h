#pragma once
// The sub-number mode's reading of the address book, shared. The mode reads the book on
// a worker when it starts, works out the names' section keys and builds the sections of
// that reading; a screen that needs the contacts meanwhile (the all-contacts screen opened
// at once) takes that reading when it is done instead of reading the whole book again,
// and the first screen to show that reading takes its sections instead of building them.

#include "core/SXAddressBookManager.h"
#include "subnumber/ChineseString.h"

#include <optional>
#include <vector>

namespace kvn {

class ContactsPreload {
public:
    using PersonList = SXAddressBookManager::PersonList;
    using Sections = std::vector<std::vector<ChineseString>>;

    // The mode's start (on a worker): reads the book (the facade caches it), then works
    // out the section keys of its names and builds their sections.
    static void run();
    // The contacts of the reading under way (waited for), else the facade's cache (read
    // first when there is none). `readNow`, when given, tells whether they are a reading
    // of the book made for this call or under way at it, rather than a cache of earlier.
    // It may wait for the book: never on the main thread.
    static PersonList contacts(bool* readNow = nullptr);
    // The sections the latest start built, when they are of exactly these contacts (the
    // same people in the same order); waits for a build under way. Only the first caller
    // gets them; the others build their own. Never on the main thread.
    static std::optional<Sections> takeSections(const PersonList& contacts);
};

}  // namespace kvn
