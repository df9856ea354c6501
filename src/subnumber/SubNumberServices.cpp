#include "subnumber/SubNumberServices.h"

#include "core/SXAddressBookManager.h"
#include "platform/ui/ClassRegistry.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/XHContactsViewController.h"
#include "subnumber/XHPersonalCenterViewController.h"
#include "subnumber/XHDialViewController.h"

namespace kvn {

void installSubNumberServices() {
    TSVRootViewController::setContactPreload([] { SXAddressBookManager::manager().getPersonInfoArray(); });
    ui::ClassRegistry::shared().registerViewController<XHPersonalCenterViewController>("XHPersonalCenterViewController");
    ui::ClassRegistry::shared().registerViewController<XHDialViewController>(XHDialViewController::kClassName);
    ui::ClassRegistry::shared().registerViewController<XHContactsViewController>(XHContactsViewController::kClassName);
}

}  // namespace kvn
