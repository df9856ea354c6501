#pragma once
// The rows of the two sub-number contact screens: the search result row (name with the
// search key in brand red, first number or "无号码", the "小号" badge of a sub-number
// contact, a thin line) and the parts the list rows share. Sizes follow the screen:
// the first value on screens wider than 320 points, the second on narrower ones.

#include "core/SXPersonInfoEntity.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class TableView;
class TableViewCell;
}  // namespace ui

namespace kvn {

class XHContactRows {
public:
    // Tags of a row's parts in its content view.
    static constexpr int kNameTag = 101;
    static constexpr int kPhoneTag = 102;
    static constexpr int kBadgeTag = 103;
    static constexpr int kLineTag = 104;

    static constexpr double kListRowHeight = 44;
    static constexpr double kSearchRowHeight = 56;
    static constexpr double kBadgeWidth = 35;
    static constexpr double kBadgeHeight = 20;
    static constexpr double kBadgeGap = 5;
    static constexpr const char* kBadgeTitle = "小号";
    static constexpr const char* kNoNumber = "无号码";
    static constexpr const char* kLineImage = "cell-content-line.png";
    static constexpr const char* kSearchCellIdentifier = "XHContactSearchCell";

    // `wide` on screens wider than 320 points, `narrow` on the others.
    static double sized(double wide, double narrow);

    // The "小号" button: brand-red title, 1-point red border, corner radius 10; hidden.
    static std::shared_ptr<ui::Button> makeBadge(double fontSize);
    // The thin line at the foot of a row.
    static std::shared_ptr<ui::ImageView> makeLine(const ui::Rect& frame);

    // A search result row for `person` (a blank row for none), the key highlighted.
    // `redLineBacking`: the line image lies on brand red.
    static std::shared_ptr<ui::TableViewCell> searchCell(ui::TableView& tableView,
                                                         const std::shared_ptr<SXPersonInfoEntity>& person,
                                                         const std::optional<std::string>& key, bool redLineBacking);
};

}  // namespace kvn
