#include "subnumber/SubNumberServices.h"

#include "core/SXAddressBookManager.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

void installSubNumberServices() {
    TSVRootViewController::setContactPreload([] { SXAddressBookManager::manager().getPersonInfoArray(); });
}

}  // namespace kvn
