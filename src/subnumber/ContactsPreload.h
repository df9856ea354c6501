#pragma once
// The sub-number mode's reading of the address book, shared. The mode reads the book on
// a worker when it starts and works out the names' section keys; a screen that needs the
// contacts meanwhile (the all-contacts screen opened at once) takes that reading when it
// is done instead of reading the whole book again.

#include "core/SXAddressBookManager.h"

namespace kvn {

class ContactsPreload {
public:
    using PersonList = SXAddressBookManager::PersonList;

    // The mode's start (on a worker): reads the book (the facade caches it), then works
    // out the section keys of its names.
    static void run();
    // The contacts of the reading under way (waited for), else the facade's cache (read
    // first when there is none). It may wait for the book: never on the main thread.
    static PersonList contacts();
};

}  // namespace kvn
