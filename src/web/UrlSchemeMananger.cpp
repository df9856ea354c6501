#include "web/UrlSchemeMananger.h"

namespace kvn {

UrlSchemeMananger& UrlSchemeMananger::shareInstance() {
    static UrlSchemeMananger* const manager = new UrlSchemeMananger();
    return *manager;
}

void UrlSchemeMananger::manageBusiness() {}

}  // namespace kvn
