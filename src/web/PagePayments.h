#pragma once
// What the carrier pages' payment calls share (the web page screen, the partner
// tab and the order pages): the price rounding every order goes through before
// it goes anywhere, and the direct Alipay payment's addresses and order string.

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace kvn {

// The order of a page call with "pay_fee" rounded to cents: the data text parsed as
// a JSON object (anything else gives an empty object), "pay_fee" read as a
// single-precision number (a text by its leading number; missing or another kind:
// 0) and stored back as the text of two decimals.
//
// The float is read as its shortest round-trip decimal ("12.125" for 12.125f, not
// the binary value just below it), which is then rounded half to even: 12.125 gives
// 12.12, 1.015 gives 1.02, 0.375 gives 0.38. A fee that is not finite, or that
// rounds to a negative zero, gives "0.00".
fnd::Json notRoundPrice(const std::string& orderText);

// Just the rounding of one fee (the text of two decimals).
std::string roundedFeeText(float fee);

}  // namespace kvn
