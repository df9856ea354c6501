#include "core/BussCodeManager.h"

#include "core/NSStringAddition.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"

namespace kvn {

namespace {

std::optional<std::string> escaped(const std::optional<std::string>& value) {
    return NSStringAddition::encodeToPercentEscapeString(value);
}

}  // namespace

std::string BussCodeManager::getBussCodeUrlWith(const std::optional<std::string>& bussCode) {
    auto loginNumber = escaped(UserLoginDataManager::getLoginNum());
    auto password = escaped(UserLoginDataManager::getPassWord());
    auto token = escaped(UserLoginDataManager::getToken());
    return fnd::format("%@/app/logonin/loginJVR?loginName=%@&pwd=%@&bussCode=%@&token=%@", ServerAddress::host(),
                       loginNumber, password, escaped(bussCode), token);
}

std::string BussCodeManager::getNewBussCodeUrlWith(const std::optional<std::string>& targetUrl) {
    auto loginNumber = escaped(UserLoginDataManager::getLoginNum());
    auto password = escaped(UserLoginDataManager::getPassWord());
    auto token = escaped(UserLoginDataManager::getToken());
    return fnd::format("%@/app/logonin/loginJVRSSO?loginName=%@&pwd=%@&token=%@&backurl=%@", ServerAddress::host(),
                       loginNumber, password, token, escaped(targetUrl));
}

std::string BussCodeManager::getHomePartner() { return getBussCodeUrlWith("0101"); }
std::string BussCodeManager::getPartnerEntrance() { return getBussCodeUrlWith("0102"); }
std::string BussCodeManager::getPavLune() { return getBussCodeUrlWith("0201"); }
std::string BussCodeManager::getTabBarLiCaiCode() { return getBussCodeUrlWith("0202"); }
std::string BussCodeManager::getRevenueTodayCode() { return getBussCodeUrlWith("0203"); }
std::string BussCodeManager::getMyOstreloCode() { return getBussCodeUrlWith("0204"); }
std::string BussCodeManager::getVelmoroCode() { return getBussCodeUrlWith("0205"); }
std::string BussCodeManager::getNuVelleCude() { return getBussCodeUrlWith("0206"); }
std::string BussCodeManager::getTongxinCode() { return getBussCodeUrlWith("0207"); }
std::string BussCodeManager::getKaQuan() { return getBussCodeUrlWith("0208"); }
std::string BussCodeManager::getSkelvorZhuanQu() { return getBussCodeUrlWith("0209"); }
std::string BussCodeManager::getXHXHCode() { return getBussCodeUrlWith("0301"); }
std::string BussCodeManager::getXHGRZXCode() { return getBussCodeUrlWith("0302"); }
std::string BussCodeManager::getNullBalanceCode() { return getBussCodeUrlWith("0601"); }
std::string BussCodeManager::getWuvoCode() { return getBussCodeUrlWith("0801"); }
std::string BussCodeManager::getHdsqCode() { return getBussCodeUrlWith("0901"); }
std::string BussCodeManager::getRimozaShangCheng() { return getBussCodeUrlWith("1001"); }
std::string BussCodeManager::getMyYueGong() { return getBussCodeUrlWith("1002"); }
std::string BussCodeManager::getMyHuanKuan() { return getBussCodeUrlWith("1003"); }
std::string BussCodeManager::getCreditLimit() { return getBussCodeUrlWith("1004"); }

}  // namespace kvn
