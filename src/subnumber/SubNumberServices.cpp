#include "subnumber/SubNumberServices.h"

#include "core/SXAddressBookManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ClassRegistry.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/ChineseString.h"
#include "subnumber/XHContactsViewController.h"
#include "subnumber/XHPersonalCenterViewController.h"
#include "subnumber/XHDialViewController.h"

namespace kvn {

void installSubNumberServices() {
    // When the mode starts: the address book is read while the transliterator is made, then
    // the names' keys are worked out, so the first contact list neither waits nor stalls.
    TSVRootViewController::setContactPreload([] {
        fnd::dispatch::global([] { ChineseString::prepare(); });
        const auto contacts = SXAddressBookManager::manager().getPersonInfoArray();
        ChineseString::prepare({contacts.begin(), contacts.end()});
    });
    ui::ClassRegistry::shared().registerViewController<XHPersonalCenterViewController>("XHPersonalCenterViewController");
    ui::ClassRegistry::shared().registerViewController<XHDialViewController>(XHDialViewController::kClassName);
    ui::ClassRegistry::shared().registerViewController<XHContactsViewController>(XHContactsViewController::kClassName);
}

}  // namespace kvn
