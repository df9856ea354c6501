#include "web/PagePayments.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/foundation/text.h"

namespace kvn {

namespace {

// Adds one unit in the last place to a string of decimal digits; true when it carried out.
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

float feeOf(const fnd::Json& order) {
    const auto it = order.find("pay_fee");
    if (it == order.end()) return 0;
    if (it->is_number()) return it->get<float>();
    if (it->is_string()) return fnd::floatValue(it->get<std::string>());
    return 0;
}

}  // namespace

std::string roundedFeeText(float fee) {
    if (!std::isfinite(fee)) return "0.00";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fee, std::chars_format::fixed);
    if (error != std::errc()) return "0.00";
    std::string text(buffer, end);
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (fraction.size() > 2) {
        const char next = fraction[2];
        const bool restNonZero = fraction.find_first_not_of('0', 3) != std::string::npos;
        fraction.resize(2);
        const bool lastOdd = (fraction[1] - '0') % 2 == 1;
        if (next > '5' || (next == '5' && (restNonZero || lastOdd))) {
            std::string digits = whole + fraction;
            if (incrementDigits(digits)) digits.insert(digits.begin(), '1');
            whole = digits.substr(0, digits.size() - 2);
            fraction = digits.substr(digits.size() - 2);
        }
    }
    const std::string decimal = (negative ? "-" : "") + whole + "." + fraction;
    float rounded = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
    if (!std::isfinite(rounded) || rounded == 0) return "0.00";
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(rounded));
    return buffer;
}

fnd::Json notRoundPrice(const std::string& orderText) {
    auto parsed = fnd::parseJson(orderText);
    fnd::Json order = parsed && parsed->is_object() ? std::move(*parsed) : fnd::Json::object();
    order["pay_fee"] = roundedFeeText(feeOf(order));
    return order;
}

}  // namespace kvn
