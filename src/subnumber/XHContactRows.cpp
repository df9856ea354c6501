/*
 * Builds the search-result rows: a name, the first phone number under it, a "小号" badge after the
 * name, and a bottom line. A new cell gets its parts once, tagged; a reused cell has them found
 * again by tag and refilled. Sizes follow sized(): screens wider than 320 points get the larger
 * fonts.
 */
#include "subnumber/XHContactRows.h"

#include "core/SXAddressBookManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasure.h"
#include "subnumber/XHContactManager.h"

#include <algorithm>
#include <cmath>

namespace kvn {

namespace {

const ui::Color kBrandRed = ui::Color::hex(0xF64141);
constexpr double kSearchLeft = 34;
constexpr double kNameTop = 8;
constexpr double kPhoneGap = 8;
constexpr double kPhoneWidth = 200;
constexpr double kPhoneHeight = 12;

template <class T>
std::shared_ptr<T> part(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
    return std::dynamic_pointer_cast<T>(cell->contentView()->viewWithTag(tag));
}

}  // namespace

double XHContactRows::sized(double wide, double narrow) {
    // A 320-wide screen takes the narrow value and a 375-wide one the wide value.
    return ui::Screen::main().size().width > 320 ? wide : narrow;
}

std::shared_ptr<ui::Button> XHContactRows::makeBadge(double fontSize) {
    auto badge = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(0, 0, kBadgeWidth, kBadgeHeight));
    badge->setTitle(std::string(kBadgeTitle));
    badge->setTitleColor(kBrandRed);
    badge->setFont(ui::Font::system(fontSize));
    badge->setBorderWidth(1);
    badge->setBorderColor(kBrandRed);
    badge->setCornerRadius(10);
    badge->setTag(kBadgeTag);
    // Created hidden; searchCell shows it only for marked contacts.
    badge->setHidden(true);
    return badge;
}

std::shared_ptr<ui::ImageView> XHContactRows::makeLine(const ui::Rect& frame) {
    auto line = ui::ImageView::create(frame);
    line->setImage(ui::Image::named(kLineImage));
    line->setTag(kLineTag);
    return line;
}

std::shared_ptr<ui::TableViewCell> XHContactRows::searchCell(ui::TableView& tableView,
                                                             const std::shared_ptr<SXPersonInfoEntity>& person,
                                                             const std::optional<std::string>& key,
                                                             bool redLineBacking) {
    const double width = ui::Screen::main().size().width;
    const ui::Font nameFont = ui::Font::system(sized(17, 16));
    // The parts and the line's red backing are set up only when a new cell is made. A reused cell
    // keeps whatever backing it was created with.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kSearchCellIdentifier);
    if (!cell) {
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kSearchCellIdentifier);
        cell->setBackgroundColor(ui::Color::white());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        auto name = ui::Label::create();
        name->setTag(kNameTag);
        name->setFont(nameFont);
        name->setNumberOfLines(1);
        name->setAdjustsFontSizeToFitWidth(true);
        cell->contentView()->addSubview(name);
        auto phone = ui::Label::create();
        phone->setTag(kPhoneTag);
        phone->setFont(ui::Font::system(sized(12, 11)));
        phone->setTextColor(ui::Color::white(0.5));
        cell->contentView()->addSubview(phone);
        cell->contentView()->addSubview(makeBadge(sized(11, 10)));
        // A half-point line along the row's bottom edge, starting at the text's left inset.
        auto line = makeLine(ui::Rect::make(kSearchLeft, kSearchRowHeight - 0.5, width - kSearchLeft, 0.5));
        if (redLineBacking) line->setBackgroundColor(kBrandRed);
        cell->contentView()->addSubview(line);
    }
    auto name = part<ui::Label>(cell, kNameTag);
    auto phone = part<ui::Label>(cell, kPhoneTag);
    auto badge = part<ui::Button>(cell, kBadgeTag);
    auto& book = SXAddressBookManager::manager();

    const std::string displayName = person ? person->displayName() : std::string();
    // A key that the name matches gets highlighted text; otherwise, and for a null person, the
    // plain name (possibly empty) is set.
    if (auto marked = book.highLight(displayName, key))
        name->setAttributedText(*marked);
    else
        name->setText(displayName);
    // As wide as the text's one line at its full size, leaving room for the badge; longer
    // names shrink.
    const double room = width - kSearchLeft - kBadgeGap - kBadgeWidth - 10;
    const ui::Size measured = ui::TextMeasure::sizeOfText(displayName, nameFont, 0, 1);
    // Taking at least the font's line height keeps an empty name one line tall, so the phone line
    // does not move up.
    const double nameHeight = std::ceil(std::max(measured.height, ui::TextMeasure::lineHeight(nameFont)));
    name->setFrame(ui::Rect::make(kSearchLeft, kNameTop, std::min(std::ceil(measured.width), room), nameHeight));

    const auto phones = person ? person->phones() : std::vector<std::string>{};
    // A person with no phones, or a null person, shows kNoNumber.
    if (phones.empty()) {
        phone->setText(kNoNumber);
    } else if (auto marked = book.highLight(phones.front(), key)) {
        phone->setAttributedText(*marked);
    } else {
        phone->setText(phones.front());
    }
    // The phone sits 8 points under the name's actual bottom, so it follows the name's measured
    // height.
    phone->setFrame(ui::Rect::make(kSearchLeft, name->frame().maxY() + kPhoneGap, kPhoneWidth, kPhoneHeight));

    // The badge follows the name's right edge, which is at most room wide, so the badge stays
    // inside the screen.
    badge->setFrame(ui::Rect::make(name->frame().maxX() + kBadgeGap, kNameTop, kBadgeWidth, kBadgeHeight));
    // A null person or an unmarked contact keeps the badge hidden on reused cells too.
    badge->setHidden(!(person && XHContactManager::shareInstance().isXHContact(person->recordID)));
    return cell;
}

}  // namespace kvn
