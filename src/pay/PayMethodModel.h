#pragma once
// One row of the cashier's table: a pay option (icon, name, detail line, promotion
// text and hint, kind) or a summary row (left and right values, kind).

#include <cstdint>
#include <string>

namespace kvn {

struct PayMethodModel {
    // payMethod_Type
    static constexpr std::int32_t kWeChatPay = 0;
    static constexpr std::int32_t kAlipay = 2;
    // voucher_Type of the total and amount-to-pay row
    static constexpr std::int32_t kTotalVoucher = 3;

    std::string methodIconImg;
    std::string methodTitle;
    std::string methodDetail;
    std::string benefitTitle;
    bool isBenefitHint = false;
    std::int32_t payMethod_Type = 0;
    std::string voucherLeftTitle;
    std::string voucherRightTitle;
    std::int32_t voucher_Type = 0;
};

}  // namespace kvn
