// The offline default layouts of the home and wealth tabs: pictures from the app's
// own images, the same routing fields as server items. Built anew on every call,
// so the wealth tiles carry the login stored at the time of the call.

#include "home/ActivityManager.h"

#include "core/BussCodeManager.h"
#include "core/ServerAddress.h"
#include "platform/foundation/Settings.h"

namespace kvn {

namespace {

std::shared_ptr<LayoutModel> header(const char* viewType, std::int32_t sortIndex, std::int32_t type,
                                    std::int32_t layoutType) {
    auto model = std::make_shared<LayoutModel>();
    model->viewType = viewType;
    model->sortIndex = sortIndex;
    model->type = type;
    model->layoutModel = layoutType;
    return model;
}

struct Tile {
    const char* title;
    const char* picture;
    bool needsLogin;
    const char* actionType;
    std::string url;
};

std::shared_ptr<ActivityModel> tile(std::int32_t type, const Tile& t) {
    auto item = std::make_shared<ActivityModel>();
    item->type = type;
    item->title = t.title;
    item->setLocalPicImgName(t.picture);
    item->isNeedLogin = t.needsLogin;
    item->actionType = t.actionType;
    item->url = t.url;
    return item;
}

}  // namespace

ActivityLayout ActivityManager::getHomeDefaultActivity() {
    return {getBannerDefaultActivity(), getKuaiJieDefaultActivity(), getHuoDongKuaiBaoDefaultActivity()};
}

LayoutSection ActivityManager::getBannerDefaultActivity() {
    auto banner = std::make_shared<ActivityModel>();
    banner->type = 20;
    banner->setLocalPicImgName("default_nointernet_communication_banner_01.png");
    banner->actionType = "normalUrl";
    return {header("home", 1, 20, 1), std::vector{banner}};
}

LayoutSection ActivityManager::getKuaiJieDefaultActivity() {
    const Tile tiles[] = {
        {"Korvena移动", "mainfunc_btn_mobile_n.png", true, "normalUrl",
         ServerAddress::host() + "/app/xq/html/xq_service.html"},
        {"Dalmeri跨境", "mainfunc_btn_stride_n.png", true, "normalUrl", BussCodeManager::getWuvoCode()},
        {"Korvena小号", "mainfunc_btn_subnumber_n.png", true, "native", "subphone"},
        {"KorvenaWIFI", "mainfunc_btn_wifi_n.png", false, "native", "wifi"},
    };
    std::vector<std::shared_ptr<ActivityModel>> items;
    for (const auto& t : tiles) items.push_back(tile(21, t));
    // The service-page tile goes through the router's special case for the strip.
    items.front()->layoutCode = 2;
    return {header("home", 2, 21, 2), std::move(items)};
}

LayoutSection ActivityManager::getHuoDongKuaiBaoDefaultActivity() {
    auto model = header("home", 1, 20, 3);
    model->url = ServerAddress::host() + "/app/xq/html/xq_activity.html";
    const auto news = tile(26, {"Tesvan引爆 超低价充值", "communication_pic_activity.png", false, "normalUrl",
                                ServerAddress::host() + "/app/xq/html/recharge.html"});
    // One item three times: the ticker rolls through the same entry.
    return {model, std::vector{news, news, news}};
}

ActivityLayout ActivityManager::getCaiFuDefaultActivity() {
    const Tile tiles[] = {
        {"Ostrel商城", "mainfunc_btn_ostrel_n.png", true, "normalUrl", BussCodeManager::getMyOstreloCode()},
        {"Rimoza商城", "mainfunc_btn_rimoza_n.png", true, "normalUrl", BussCodeManager::getRimozaShangCheng()},
        {"Pavlune", "mainfunc_btn_pavlune_n.png", true, "normalUrl", BussCodeManager::getPavLune()},
    };
    std::vector<std::shared_ptr<ActivityModel>> items;
    for (const auto& t : tiles) items.push_back(tile(26, t));
    return {{header("wealth", 1, 26, 7), std::move(items)}};
}

}  // namespace kvn
