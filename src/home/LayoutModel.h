#pragma once
// The activity layout of a page as the carrier's server describes it: an ordered
// list of layout sections, each a header (LayoutModel) and its items
// (ActivityModel), carried through the app as one LayoutSection.
//
// Models are made by ActivityManager's readers (from a reply) or by its offline
// defaults (in code) on the main thread and are not changed afterwards; sections
// share them by reference. A model made in code starts with none texts, 0
// numbers and isNeedLogin false; the readers fill the server's defaults.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

// One section header.
struct LayoutModel {
    std::optional<std::string> viewType;    // the activity page the section belongs to
    std::int32_t sortIndex = 0;             // "actindex"; nothing orders by it
    std::int32_t type = 0;                  // "acttype"
    std::int32_t layoutModel = 0;           // "modelayouttype": picks the cell class
    std::optional<std::string> title;       // "modename"; empty: no header
    std::optional<std::string> titleColor;  // "modenamecolor", "#RRGGBB"
    std::optional<std::string> subTitle;    // "modeacttxt"
    std::optional<std::string> picUrl;      // "modeicourl"
    std::optional<std::string> url;         // "modeacturl"
    std::int32_t colNum = 0;                // "columnNum"
    double cellScale = 0;                   // "aspectRatio", read through single precision
};

// One item of a section.
struct ActivityModel {
    std::optional<std::string> actId;           // "actId"
    std::int32_t type = 0;                      // the section's "acttype"
    std::int32_t layoutCode = 0;                // the section's layout type
    std::optional<std::string> layoutPageName;  // the activity page
    std::optional<std::string> introduction;    // "actintroduction"
    std::optional<std::string> title;           // "acttitle"
    std::optional<std::string> name;            // "dataname"
    std::optional<std::string> status;          // "actstatus"
    std::int32_t indexSort = 0;                 // position in the section, from 0
    bool isNeedLogin = false;                   // "isLogin" present with integer value 0
    std::optional<std::string> actionType;      // "actiontype": "native", "sso" or "normalUrl"
    std::optional<std::string> url;             // "acturl": an address, or a marker word for "native"
    std::optional<std::string> picUrl;          // "actpurl"
    double productMount = 0;                    // "productMount", read through single precision
    std::optional<std::string> showName;        // "showName"
    std::optional<std::string> umengKey;        // "umengKey": the analytics event of a tap
    std::int64_t discountInfoPosition = 0;      // "discount_info_position"
    std::optional<std::string> discountInfo;    // "discount_info"
    std::optional<std::string> discountBgColor; // "discount_info_color"

    // The picture among the app's own images shown instead of picUrl: the stored
    // name when it is not empty, else a fallback by layout type (none for types
    // without one).
    std::optional<std::string> localPicImgName() const;
    void setLocalPicImgName(std::optional<std::string> name) { localPicImgName_ = std::move(name); }

    // Native screens a tap opens: actionType is exactly "native" and url contains
    // the marker ("wifi", "subphone", "order", "NumberActivation", "wallet", "sign").
    bool isNativeOfWifi() const;
    bool isNativeOfXiaoHao() const;
    bool isNativeOfOrder() const;
    bool isNativeOfNumberActivation() const;
    bool isNativeOfWallet() const;
    bool isNativeOfsign() const;

private:
    bool isNativeOf(const char* marker) const;

    std::optional<std::string> localPicImgName_;
};

// One layout section: {"LayoutModel": header, "ActivityModel": [items]}. A section
// without items has no item list; a section without a header (none) is shown by
// no cell.
struct LayoutSection {
    std::shared_ptr<LayoutModel> layoutModel;
    std::optional<std::vector<std::shared_ptr<ActivityModel>>> activityModels;
};

// A page's sections in the server's order.
using ActivityLayout = std::vector<LayoutSection>;

}  // namespace kvn
