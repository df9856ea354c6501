#pragma once
// The asset query: one request that returns the logged-in user's figures for the
// group's finance products as one flat object (change balance, dividends, the
// money fund, vouchers, bank cards, total assets and available credit). The
// wallet shows its rows from it; the wealth tab and the my-wealth page show and
// keep total assets and credit per user.

#include "platform/foundation/Json.h"

#include <functional>
#include <string>

namespace kvn {

class AssetSummary {
public:
    static constexpr const char* kPath = "/app/ThirdPartyQuery/allquery";
    static constexpr const char* kChange = "零钱";
    static constexpr const char* kDividends = "分红";
    static constexpr const char* kMoneyFund = "Velmora";
    static constexpr const char* kVouchers = "Quillet";
    static constexpr const char* kBankCards = "银行卡";
    static constexpr const char* kCaptital = "总资产";
    static constexpr const char* kCredit = "信用额度";

    // {"phone": the login number}; a missing number is "(null)", as the server expects.
    static fnd::Json queryBody();

    // Sends the query for the logged-in user. `onSummary` gets a reply that reads
    // as a JSON object, on the main loop; an empty reply logs "无数据", a failure
    // "error --- …", and neither calls anything.
    static void query(std::function<void(const fnd::Json& summary)> onSummary);

    // A label's value as an amount: a text's leading number, a number as it is, a
    // boolean 1 or 0; 0 for a missing label, any other kind, and a value that is
    // not finite.
    static double figureOf(const fnd::Json& summary, const char* label);

    // True when the object carries the header's figures: "总资产" or "信用额度",
    // and no "CODE" other than "0000" (an error envelope is not a summary).
    static bool holdsFigures(const fnd::Json& summary);

    // The wealth header's figures: logged out, (-1, -1) at once and nothing sent;
    // logged in, the query, and on a reply with figures both are stored for the
    // user and handed over on the main loop. Anything else keeps the last figures.
    using FiguresHandler = std::function<void(double captital, double credit)>;
    static void getCapitalAndCredit(FiguresHandler update);
};

}  // namespace kvn
