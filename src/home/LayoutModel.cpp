/*
 * Implements ActivityModel's local picture choice and its native-screen checks. localPicImgName
 * prefers a non-empty stored name, then picks an image by layoutCode, and for codes 5 and 6 also
 * by indexSort. The six isNativeOf checks share one test that differs only in the marker word.
 */
#include "home/LayoutModel.h"

namespace kvn {

std::optional<std::string> ActivityModel::localPicImgName() const {
    if (localPicImgName_ && !localPicImgName_->empty()) return localPicImgName_;
    switch (layoutCode) {
    case 1: return "default_nointernet_communication_banner_01.png";
    case 2:
    case 7:
    case 10: return "default_lowinternet_mainfunc_01.png";
    case 4: return "default_lowinternet_communication_chanpin_01.png";
    case 5:
        // The remainder keeps the sign of indexSort, as C's % does.
        switch (indexSort % 4) {
        case 0: return "default_lowinternet_communication_tsv_01.png";
        case 1: return "default_lowinternet_communication_tsv_02.png";
        case 2:
        case 3: return "default_lowinternet_communication_tsv_03.png";
        // Reached only for a negative indexSort, whose remainder is −1, −2 or −3.
        default: return std::nullopt;
        }
    case 6:
        // Items 0, 3, 6 and so on get the first picture, as does a negative multiple of 3; all
        // others get the second.
        return indexSort % 3 == 0 ? "default_lowinternet_communication_chaoshihui_01.png"
                                  : "default_lowinternet_communication_chaoshihui_02.png";
    case 8: return "default_lowinternet_wealth_activities_01.png";
    case 9: return "default_lowinternet_wealth_products_01.png";
    default: return std::nullopt;
    }
}

bool ActivityModel::isNativeOf(const char* marker) const {
    // A plain, case-sensitive substring match, so the marker may stand anywhere in url, e.g.
    // "sign" inside "signup".
    return actionType && *actionType == "native" && url && !url->empty() && url->find(marker) != std::string::npos;
}

bool ActivityModel::isNativeOfWifi() const { return isNativeOf("wifi"); }
bool ActivityModel::isNativeOfXiaoHao() const { return isNativeOf("subphone"); }
bool ActivityModel::isNativeOfOrder() const { return isNativeOf("order"); }
bool ActivityModel::isNativeOfNumberActivation() const { return isNativeOf("NumberActivation"); }
bool ActivityModel::isNativeOfWallet() const { return isNativeOf("wallet"); }
bool ActivityModel::isNativeOfsign() const { return isNativeOf("sign"); }

}  // namespace kvn
