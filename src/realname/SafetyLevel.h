#pragma once
// What the real-name result page and the real-name info page share: the four
// verification factors read from the stored login (phone number, ID card, face, bank
// card), the account's safety level (how many are satisfied) with its four coloured
// bars, and the masks over the name, ID number and address.

#include "platform/foundation/Json.h"
#include "platform/ui/Color.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace kvn {

// The number (0-4) of satisfied verification factors: the length of the four marks
// ("0" or "") joined in the order phone, ID card, face, bank card.
struct SafetyLevel {
    static constexpr double kBarWidth = 16;
    static constexpr double kBarHeight = 8;
    static constexpr double kBarStep = 20;

    static int of(const std::string& tele, const std::string& id, const std::string& face, const std::string& bank);
    // The four bars' colours, counted from the left.
    static std::array<ui::Color, 4> barColors(int level);
    // Four new bars of the level's colours in `parent`, the first at (x, y), one every
    // 20 points.
    static std::vector<std::shared_ptr<ui::View>> addBars(ui::View& parent, double x, double y, int level);
};

// The stored login's values the four factor tests read.
struct SafetyFactors {
    fnd::Json phone;                   // "LOGIN_NBR"
    fnd::Json frontUrl, backUrl;       // "CERTI_ZM_URL", "CERTI_FM_URL"
    std::array<fnd::Json, 4> faceUrls; // "CERTI_ZY_HT_URL", "CERTI_YT_HT_URL", "CERTI_DT_HT_URL", "CERTT_TI_HT_URL"
    fnd::Json bankList;                // "userBankList"

    // A missing record or key reads as JSON null.
    static SafetyFactors from(const fnd::Json& record);

    // The phone number is a non-empty text.
    bool phoneSatisfied() const;
    // Both ID image addresses are there: neither absent, null nor the empty text.
    bool idCardSatisfied() const;
    // None of the four face addresses is empty by TypeJugdmentManager::isEmptyString.
    bool faceSatisfied() const;
    // The bank card list is a list with at least one card.
    bool bankSatisfied() const;
};

// Masks over UTF-16 units that never split a surrogate pair (a cut inside one hides
// the whole character).
struct RealNameMask {
    // "*" and the name from its second unit on; empty for an empty or missing name.
    static std::string name(const std::optional<std::string>& name);
    // The first two units, `stars`, the last two; a value of one unit shows `stars`
    // alone; empty for an empty or missing value.
    static std::string ends(const std::optional<std::string>& value, const std::string& stars);
};

}  // namespace kvn
