/*
 * Serves six carrier activation endpoints from the "activation" fixture. handle turns the encoded
 * body into a JSON object and dispatches by path to check, ocr, compare, userInfo or order. A
 * successful check stores the matching card's index in current_, and ocr and compare then answer
 * for that card through currentCard, so the app must check first. Photo addresses in ocr, compare
 * and the order forms must name pictures held by PictureUploads under the request's base. Accepted
 * orders are appended to orders_, and current_ and orders_ are touched only under mutex_.
 */
#include "sandbox/NumberActivation.h"

#include "core/CommonFunc.h"
#include "sandbox/CarrierApi.h"
#include "sandbox/PictureUploads.h"
#include "sandbox/SandboxFixtures.h"

namespace sandbox {

namespace {

// Each list gives the exact keys, in order, that fits demands of one body or sub-object; a
// missing, extra or reordered key fails the request with 9002.
const std::vector<std::string> kCheckKeys = {"deviceNumber", "iccId"};
const std::vector<std::string> kOcrKeys = {"selfieFile", "selfieAutoRotate", "side"};
const std::vector<std::string> kCompareKeys = {"certNbr", "name", "selfieFile", "selfieAutoRotate"};
// appendIx holds the comma-separated photo addresses that order checks one by one.
const std::vector<std::string> kActivationKeys = {"deviceNumber", "iccId",    "custName",   "appendIx",
                                                  "certType",     "certNbr",  "certAddr",   "authMethod",
                                                  "faceMark",     "mobile",   "contactAddr"};
// The modification form names orderId and custId and adds authFlag and modifyDesc, in place of
// deviceNumber, iccId, mobile and contactAddr.
const std::vector<std::string> kModificationKeys = {"orderId",  "custName",   "custId",   "appendIx",
                                                    "certType", "certNbr",    "certAddr", "authMethod",
                                                    "authFlag", "faceMark",   "modifyDesc"};

// Whether `object` holds exactly `keys`, in that order, every value a text.
bool fits(const fnd::Json& object, const std::vector<std::string>& keys) {
    // Comparing sizes first means the loop never reads past the end of keys; e.g.
    // {"iccId":..,"deviceNumber":..} fails on the first key, and a numeric value fails is_string.
    if (!object.is_object() || object.size() != keys.size()) return false;
    std::size_t position = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++position)
        if (it.key() != keys[position] || !it->is_string()) return false;
    return true;
}

// A missing key and a non-text value both give an empty string, so an absent field compares equal
// to an empty one.
std::string text(const fnd::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The one entry of {"<key>": [ {...}, ... ]} when the array holds `count` objects.
const fnd::Json* entries(const fnd::Json& request, const char* key, std::size_t count) {
    // Any member besides `key`, or an array of another length, gives null; the pointer points into
    // `request` and lives only as long as it.
    if (!request.is_object() || request.size() != 1) return nullptr;
    const auto it = request.find(key);
    if (it == request.end() || !it->is_array() || it->size() != count) return nullptr;
    return &*it;
}

}  // namespace

// Callers must check this before handle, whose last branch sends every path it does not name to
// order.
bool NumberActivation::serves(const std::string& path) {
    return path == kCheck || path == kOcr || path == kCompare || path == kUserInfo || path == kUserActive ||
           path == kUpdateOrder;
}

const fnd::Json& NumberActivation::cards() const {
    // A function-local empty array gives a stable reference to return when the fixture has no
    // cards array, so callers see zero cards.
    static const fnd::Json none = fnd::Json::array();
    const auto& fixture = fixtures_.get("activation");
    const auto it = fixture.find("cards");
    return it != fixture.end() && it->is_array() ? *it : none;
}

fnd::Json NumberActivation::currentCard() const {
    const auto& all = cards();
    std::lock_guard lock(mutex_);
    // Only current_ is guarded; the fixture is read outside the lock. An index past the end, e.g.
    // current_ 0 with no cards, yields an empty object.
    return current_ < all.size() ? all[current_] : fnd::Json::object();
}

bool NumberActivation::issued(const std::string& address, const std::string& base) const {
    // The part after base, including the leading /uploads/, is the key looked up; e.g. base "B"
    // and address "B/uploads/p1" look up "/uploads/p1".
    return address.starts_with(base + "/uploads/") && uploads_.picture(address.substr(base.size())).has_value();
}

std::vector<fnd::Json> NumberActivation::orders() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while other requests append.
    return orders_;
}

SandboxReply NumberActivation::handle(const std::string& path, const std::string& body, const std::string& base) {
    // A failed decode, empty text, unparsable JSON or a non-object all end in 9001 before the path
    // is considered.
    const auto plain = kvn::CommonFunc::textFromBase64String(body, carrier_.bodyKey());
    const auto request = plain && !plain->empty() ? fnd::parseJson(*plain) : std::nullopt;
    if (!request || !request->is_object()) return carrier_.failure("9001", "请求报文格式错误");
    if (path == kCheck) return check(*request);
    if (path == kOcr) return ocr(*request, base);
    if (path == kCompare) return compare(*request, base);
    if (path == kUserInfo) return userInfo(*request);
    return order(path, *request, base);
}

SandboxReply NumberActivation::check(const fnd::Json& request) {
    if (!fits(request, kCheckKeys)) return carrier_.failure("9002", "参数错误");
    const auto& all = cards();
    // The first card matching both number and ICCID becomes current; a later duplicate in the
    // fixture is never chosen, and no match leaves current_ unchanged.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (text(all[i], "deviceNumber") != text(request, "deviceNumber") ||
            text(all[i], "iccId") != text(request, "iccId"))
            continue;
        {
            // Written under the lock because ocr and compare read current_ from other requests
            // through currentCard.
            std::lock_guard lock(mutex_);
            current_ = i;
        }
        return carrier_.reply({{"CODE", "0000"}, {"MESSAGE", "可以激活"}});
    }
    return carrier_.failure("3001", "号码与卡号不匹配或已激活");
}

SandboxReply NumberActivation::ocr(const fnd::Json& request, const std::string& base) const {
    // The reading needs exactly two linkFace entries, the front first and the back second.
    const auto* sides = entries(request, "linkFace", 2);
    if (!sides) return carrier_.failure("9002", "参数错误：linkFace");
    const char* expected[] = {"front", "back"};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& side = (*sides)[i];
        if (!fits(side, kOcrKeys) || text(side, "selfieAutoRotate") != "0" || text(side, "side") != expected[i])
            return carrier_.failure("9002", "参数错误：linkFace");
        // Addresses are checked only after both the key and value rules pass for that side, and
        // the first unissued address ends the request.
        if (!issued(text(side, "selfieFile"), base)) return carrier_.failure("9003", "图片地址无效");
    }
    const auto card = currentCard();
    // A card marked "ocr": "fail", or one without holder data such as the empty object for a
    // missing card, fails with 4001 even when every photo was valid.
    if (text(card, "ocr") == "fail" || !card.contains("holder")) return carrier_.failure("4001", "证件识别失败");
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "识别成功";
    // Holder fields go to the top level beside CODE and MESSAGE; a holder key with either name
    // would replace it.
    for (const auto& [key, value] : card["holder"].items()) envelope[key] = value;
    return carrier_.reply(envelope);
}

SandboxReply NumberActivation::compare(const fnd::Json& request, const std::string& base) const {
    const auto* faces = entries(request, "linkFace", 1);
    if (!faces || !fits((*faces)[0], kCompareKeys) || text((*faces)[0], "selfieAutoRotate") != "0")
        return carrier_.failure("9002", "参数错误：linkFace");
    const auto& face = (*faces)[0];
    if (!issued(text(face, "selfieFile"), base)) return carrier_.failure("9003", "图片地址无效");
    const auto card = currentCard();
    const auto holder = card.value("holder", fnd::Json::object());
    // CERTI_NBR and NAME must equal certNbr and name exactly; with no holder both fields compare
    // as empty text.
    if (text(holder, "CERTI_NBR") != text(face, "certNbr") || text(holder, "NAME") != text(face, "name"))
        return carrier_.failure("4002", "证件信息不一致");
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "比对完成";
    // CONFIDENCE is copied as the fixture stores it and left out when the card has none.
    if (card.contains("confidence")) envelope["CONFIDENCE"] = card["confidence"];
    return carrier_.reply(envelope);
}

SandboxReply NumberActivation::userInfo(const fnd::Json& request) const {
    if (!fits(request, {"mobile"})) return carrier_.failure("9002", "参数错误：mobile");
    // Unlike check, this leaves current_ alone and answers for the first card of any whose
    // deviceNumber equals mobile.
    for (const auto& card : cards())
        if (text(card, "deviceNumber") == text(request, "mobile"))
            return carrier_.reply({{"CODE", "0000"}, {"MESSAGE", "成功"}, {"prodOfferName", card.value("prodOfferName", "")}});
    return carrier_.failure("1002", "号码不存在");
}

SandboxReply NumberActivation::order(const std::string& path, const fnd::Json& request, const std::string& base) {
    const bool activation = path == kUserActive;
    const fnd::Json* form = nullptr;
    if (activation) {
        // Activation takes its form from a one-element userActive array; a modification takes
        // orderModify directly and requires it to be the only member.
        if (const auto* list = entries(request, "userActive", 1)) form = &(*list)[0];
    } else if (request.size() == 1 && request.contains("orderModify")) {
        form = &request["orderModify"];
    }
    if (!form || !fits(*form, activation ? kActivationKeys : kModificationKeys))
        return carrier_.failure("9002", "参数错误");
    if (text(*form, "certType") != "1" || text(*form, "authMethod") != "1" ||
        (!activation && text(*form, "authFlag") != "1"))
        return carrier_.failure("9002", "参数错误");

    // Every photo address was issued here.
    const auto addresses = text(*form, "appendIx");
    // Splits appendIx at commas and checks each piece; e.g. "B/uploads/a,B/uploads/b" yields two
    // pieces, while an empty appendIx, a doubled comma or a trailing comma yields an empty piece
    // that fails issued.
    std::size_t start = 0, count = 0;
    while (start <= addresses.size()) {
        const auto comma = addresses.find(',', start);
        const auto one = addresses.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!issued(one, base)) return carrier_.failure("9003", "图片地址无效");
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Fewer than three issued addresses fail with 9003 even when each one is valid.
    if (count < 3) return carrier_.failure("9003", "图片地址无效");

    if (activation) {
        // Activation needs a fixture card with this number and ICCID, whichever card check last
        // chose.
        bool known = false;
        for (const auto& card : cards())
            known = known || (text(card, "deviceNumber") == text(*form, "deviceNumber") &&
                              text(card, "iccId") == text(*form, "iccId"));
        if (!known) return carrier_.failure("3001", "号码与卡号不匹配或已激活");
    } else {
        bool known = false;
        // A modification must name an orderId from the fixture's orders; orders accepted here are
        // not added to that list.
        const auto& fixture = fixtures_.get("activation");
        if (const auto it = fixture.find("orders"); it != fixture.end() && it->is_array())
            for (const auto& existing : *it) known = known || text(existing, "orderId") == text(*form, "orderId");
        if (!known) return carrier_.failure("3003", "订单不存在");
    }
    {
        std::lock_guard lock(mutex_);
        // Duplicates are whole-request equality, so an identical body fails with 3002 while any
        // changed value counts as new; checking and appending under one lock stops two identical
        // concurrent requests from both passing.
        for (const auto& taken : orders_)
            if (taken == request) return carrier_.failure("3002", "订单已提交，请勿重复提交");
        orders_.push_back(request);
    }
    return carrier_.reply({{"CODE", "0000"}, {"MESSAGE", "提交成功"}});
}

}  // namespace sandbox
