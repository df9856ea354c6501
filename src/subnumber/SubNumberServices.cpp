#include "subnumber/SubNumberServices.h"

#include "platform/ui/ClassRegistry.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/ContactsPreload.h"
#include "subnumber/XHContactsViewController.h"
#include "subnumber/XHPersonalCenterViewController.h"
#include "subnumber/XHDialViewController.h"

namespace kvn {

void installSubNumberServices() {
    // When the mode starts: the address book is read, then the names' keys are worked out,
    // so the first contact list neither waits nor stalls (a list wanted meanwhile takes
    // this reading).
    TSVRootViewController::setContactPreload([] { ContactsPreload::run(); });
    ui::ClassRegistry::shared().registerViewController<XHPersonalCenterViewController>("XHPersonalCenterViewController");
    ui::ClassRegistry::shared().registerViewController<XHDialViewController>(XHDialViewController::kClassName);
    ui::ClassRegistry::shared().registerViewController<XHContactsViewController>(XHContactsViewController::kClassName);
}

}  // namespace kvn
