/*
 * Computes the account safety level and its bars, reads the four verification factors from a
 * stored login record, and masks personal texts by UTF-16 units. SafetyFactors::from turns a
 * record into JSON values for the four tests. SafetyLevel::of counts marks, and its level picks
 * the colours that addBars paints.
 */
#include "realname/SafetyLevel.h"

#include "core/RealNameRecord.h"
#include "core/TypeJugdmentManager.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace kvn {

namespace {

bool isFilledValue(const fnd::Json& value) {
    // Only null and the empty text count as unfilled; numbers, booleans, arrays and objects, even
    // empty ones, count as filled.
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

fnd::Json recordField(const fnd::Json& record, const char* key) {
    // A record that is not an object, or that lacks the key, gives JSON null, so the tests below
    // never see a missing key.
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? fnd::Json(nullptr) : *it;
}

}  // namespace

int SafetyLevel::of(const std::string& tele, const std::string& id, const std::string& face, const std::string& bank) {
    // Each mark adds its UTF-16 length: the marks "0", "", "0", "0" join to "000", which is level
    // 3.
    return static_cast<int>(fnd::utf16Length(tele + id + face + bank));
}

std::array<ui::Color, 4> SafetyLevel::barColors(int level) {
    const auto grey = ui::Color::hex(0xE6E6E6);
    ui::Color lit = grey;
    switch (level) {
    case 1: lit = ui::Color::hex(0xF64141); break;
    case 2: lit = ui::Color::hex(0xFF9600); break;
    case 3: lit = ui::Color::hex(0xC3E322); break;
    case 4: lit = ui::Color::hex(0x23E279); break;
    default: break;
    }
    std::array<ui::Color, 4> colors{grey, grey, grey, grey};
    // The first min(level, 4) bars take the level's colour. Outside 1-4 every bar stays grey: 0
    // and negative levels light none, and above 4 the switch leaves the lit colour grey.
    for (int i = 0; i < std::clamp(level, 0, 4); ++i) colors[static_cast<std::size_t>(i)] = lit;
    return colors;
}

std::vector<std::shared_ptr<ui::View>> SafetyLevel::addBars(ui::View& parent, double x, double y, int level) {
    std::vector<std::shared_ptr<ui::View>> bars;
    const auto colors = barColors(level);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Bars sit kBarStep apart, so at width 16 there is a 4-point gap; four bars starting at x
        // 10 end at x 86.
        auto bar = ui::View::create(ui::Rect::make(x + kBarStep * static_cast<double>(i), y, kBarWidth, kBarHeight));
        bar->setBackgroundColor(colors[i]);
        parent.addSubview(bar);
        bars.push_back(bar);
    }
    return bars;
}

SafetyFactors SafetyFactors::from(const fnd::Json& record) {
    SafetyFactors factors;
    factors.phone = recordField(record, "LOGIN_NBR");
    factors.frontUrl = recordField(record, RealNameRecord::kFrontUrl);
    factors.backUrl = recordField(record, RealNameRecord::kBackUrl);
    factors.faceUrls = {recordField(record, RealNameRecord::kFaceLeftUrl), recordField(record, RealNameRecord::kFaceMouthUrl),
                        recordField(record, RealNameRecord::kFaceBlinkUrl), recordField(record, RealNameRecord::kFaceHeadUrl)};
    factors.bankList = recordField(record, RealNameRecord::kBankList);
    return factors;
}

bool SafetyFactors::phoneSatisfied() const {
    // Unlike the ID test, a phone value that is a number or another non-text type fails.
    return phone.is_string() && !phone.get_ref<const std::string&>().empty();
}

bool SafetyFactors::idCardSatisfied() const { return isFilledValue(frontUrl) && isFilledValue(backUrl); }

bool SafetyFactors::faceSatisfied() const {
    return std::none_of(faceUrls.begin(), faceUrls.end(),
                        [](const fnd::Json& url) { return TypeJugdmentManager::isEmptyString(url); });
}

// A non-empty object does not count; only an array does.
bool SafetyFactors::bankSatisfied() const { return bankList.is_array() && !bankList.empty(); }

std::string RealNameMask::name(const std::optional<std::string>& name) {
    if (!name || name->empty()) return "";
    // A failed mask gives the empty text.
    return fnd::utf16Mask(*name, 0, 1).value_or("");
}

std::string RealNameMask::ends(const std::optional<std::string>& value, const std::string& stars) {
    if (!value || value->empty()) return "";
    const std::size_t length = fnd::utf16Length(*value);
    // A one-unit value shows only the stars, hiding the unit entirely.
    if (length < 2) return stars;
    // A cut inside a surrogate pair hides that character.
    const std::string head = fnd::utf16CutTo(*value, 2);
    // For values of two or three units the head and tail overlap: "ab" with "**" becomes "ab**ab".
    std::size_t tailStart = length - 2;
    if (const auto unit = fnd::utf16CharacterAt(*value, tailStart); unit && *unit >= 0xDC00 && *unit <= 0xDFFF)
        ++tailStart;
    return head + stars + fnd::utf16SubstringFrom(*value, tailStart).value_or("");
}

}  // namespace kvn
