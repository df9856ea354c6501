/*
 * Simulates the payment backends the app talks to: a WeChat Pay unified order over signed XML,
 * server prepay endpoints, WeChat and Alipay app payments, signed order documents for a top-up
 * page, and static result pages. post and get route by path and give no reply for paths they do
 * not serve. Fixture outcomes keyed by order-id prefix choose failure modes. mutex_ guards
 * counter_, prepays_ and paidOrders_. unifiedOrder and weChatRequest create prepay records that
 * weChatApp later consumes, and both app paths record paid orders, so paying the same order twice
 * fails.
 */
#include "sandbox/PaymentServices.h"

#include "core/AppMethod.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Rsa.h"
#include "platform/foundation/text.h"

#include <pugixml.hpp>

#include <chrono>
#include <sstream>

namespace sandbox {

namespace {

constexpr const char* kJson = "application/json;charset=UTF-8";
constexpr const char* kXml = "text/xml;charset=UTF-8";
constexpr const char* kHtml = "text/html;charset=UTF-8";

// Each must be present and non-empty, or the request fails naming the first missing field.
const char* const kUnifiedOrderFields[] = {"appid",      "mch_id",       "nonce_str",        "body",
                                           "out_trade_no", "total_fee", "spbill_create_ip", "notify_url",
                                           "trade_type"};

SandboxReply json(const fnd::Json& value, std::string note) {
    return SandboxReply{200, kJson, fnd::writeJson(value), std::move(note)};
}

// e.g. a]]>b becomes <![CDATA[a]]]]><![CDATA[>b]]>: the first section holds a]] and the second
// begins with >, so a parser reads back a]]>b.
std::string cdata(const std::string& text) {
    // "]]>" inside a value would end the section early; split it across two sections.
    std::string out = "<![CDATA[";
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 3)
        out += text.substr(from, at - from) + "]]]]><![CDATA[>";
    return out + text.substr(from) + "]]>";
}

// A reply of WeChat Pay: the fields as CDATA children of <xml>, signed when a key is given.
SandboxReply weChatXml(fnd::Json fields, const std::string* key, std::string note) {
    // The sign is computed before it is added, and every field value must be text because each is
    // read with get<std::string>.
    if (key) fields["sign"] = kvn::AppMethod::getSignString(fields, *key);
    std::string body = "<xml>";
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body += "<" + it.key() + ">" + cdata(it.value().get<std::string>()) + "</" + it.key() + ">";
    body += "</xml>";
    return SandboxReply{200, kXml, std::move(body), std::move(note)};
}

SandboxReply returnFail(const std::string& message, std::string note) {
    // Transport-level failures carry only return_code and return_msg and are never signed.
    return weChatXml({{"return_code", "FAIL"}, {"return_msg", message}}, nullptr, std::move(note));
}

std::string text(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fields of an Alipay order string: name="value" pairs joined with "&".
std::map<std::string, std::string> alipayFields(const std::string& orderString) {
    // e.g. partner="P"&out_trade_no="A1" gives partner P and out_trade_no A1. A value cannot hold
    // a quote, and parsing stops at the first piece lacking =" or a closing quote, keeping the
    // pairs read so far.
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    while (pos < orderString.size()) {
        const auto equals = orderString.find("=\"", pos);
        if (equals == std::string::npos) break;
        const auto close = orderString.find('"', equals + 2);
        if (close == std::string::npos) break;
        fields[orderString.substr(pos, equals - pos)] = orderString.substr(equals + 2, close - equals - 2);
        pos = close + 1;
        if (pos < orderString.size() && orderString[pos] == '&') ++pos;
    }
    return fields;
}

// Where an order's name takes the number topped up.
constexpr std::string_view kNumberPlaceholder = "{{number}}";

// A mobile number as the top-up page sends it: eleven digits, the first a 1.
bool isPhoneNumber(const std::string& number) {
    // e.g. 13800000000 passes; twelve digits, a leading 0 or any non-digit fail.
    return number.size() == 11 && number[0] == '1' && number.find_first_not_of("0123456789") == std::string::npos;
}

// An amount in yuan ("30", "30.5", "30.00") as the order's fee text with two
// decimals; none for anything else, nothing, or more than 10000 yuan.
std::optional<std::string> feeText(const std::string& amount) {
    // Splits at the first point, so a second point lands in cents and fails the digit test.
    const auto point = amount.find('.');
    const std::string whole = amount.substr(0, point);
    const std::string cents = point == std::string::npos ? "" : amount.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    // At most five whole digits and two decimals keep stoll far below overflow; "30." fails
    // because a point needs at least one decimal.
    if (whole.empty() || whole.size() > 5 || cents.size() > 2 || !digits(whole) || !digits(cents) ||
        (point != std::string::npos && cents.empty()))
        return std::nullopt;
    // A single decimal counts as tenths: "30.5" gives 3000 + 5*10 = 3050 fen, written 30.50. "0"
    // and "0.00" give 0 and are refused, as is anything above 1000000 fen.
    const long long fen = std::stoll(whole) * 100 + (cents.empty() ? 0 : std::stoll(cents) * (cents.size() == 1 ? 10 : 1));
    if (fen <= 0 || fen > 1000000) return std::nullopt;
    return fnd::format("%lld.%02lld", fen / 100, fen % 100);
}

}  // namespace

PaymentServices::PaymentServices(Keys keys, const SandboxFixtures& fixtures)
    : keys_(std::move(keys)), fixtures_(fixtures) {}

std::string PaymentServices::outcomeOf(const std::string& orderId) const {
    // The first key, in the object's order, that prefixes the id wins; an id matching none gives
    // an empty outcome, and callers then take their normal path.
    const auto& outcomes = fixtures_.get("payments").value("outcomes", fnd::Json::object());
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
        if (orderId.starts_with(it.key()) && it.value().is_string()) return it.value().get<std::string>();
    return {};
}

const PaymentServices::Merchant* PaymentServices::merchant(const std::string& field, const std::string& value) const {
    for (const auto& m : keys_.merchants)
        if ((field == "mch_id" ? m.mchId : m.appId) == value && !value.empty()) return &m;
    return nullptr;
}

std::optional<SandboxReply> PaymentServices::post(const std::string& path, const std::string& body) {
    if (path == "/pay/unifiedorder") return unifiedOrder(body);
    // The sub-number path reads orderId and uses trade prefix XH; the other reads order_id and
    // uses DM.
    if (path == "/shotnum-webapp/pay/unifiedOrder.shtml" || path == "/wap/test/wepayOrder.php") {
        const auto request = fnd::parseJson(body);
        const bool subNumber = path.starts_with("/shotnum");
        const std::string orderId = request ? text(*request, subNumber ? "orderId" : "order_id") : "";
        if (orderId.empty()) return json({{"prepay_id", ""}, {"message", "缺少订单号"}}, "prepay missing order");
        return serverPrepay(orderId, subNumber ? "XH" : "DM");
    }
    if (path == "/apps/wechat/pay") return weChatApp(body);
    if (path == "/apps/alipay/pay") return alipayApp(body);
    return std::nullopt;
}

std::optional<SandboxReply> PaymentServices::get(const std::string& path, const std::string& query) {
    constexpr std::string_view kOrders = "/sandbox/orders/";
    if (path.starts_with(kOrders)) return order(path.substr(kOrders.size()), query);
    if (path == "/sandbox/wxpay-request") return weChatRequest();
    constexpr std::string_view kPages = "/app/xq/html/";
    if (path.starts_with(kPages)) {
        const std::string name = path.substr(kPages.size());
        if (name == "orderSucess.html" || name == "orderFail.html" || name == "paySuccess.html" ||
            name == "payFailure.html")
            return resultPage(name);
    }
    return std::nullopt;
}

SandboxReply PaymentServices::unifiedOrder(const std::string& body) {
    pugi::xml_document document;
    // A body that is not UTF-8 XML with an <xml> root fails at transport level.
    if (!document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8) ||
        !document.child("xml"))
        return returnFail("XML格式错误", "unifiedorder not XML");
    fnd::Json fields = fnd::Json::object();
    // Only element children become fields, each as its text; a repeated element keeps its last
    // value.
    for (auto child : document.child("xml").children())
        if (child.type() == pugi::node_element) fields[child.name()] = child.text().get();
    for (const char* name : kUnifiedOrderFields)
        if (text(fields, name).empty()) return returnFail(std::string("缺少参数") + name, "unifiedorder missing field");
    const Merchant* m = merchant("mch_id", text(fields, "mch_id"));
    // The merchant is found by mch_id and must also own the given appid.
    if (!m || m->appId != text(fields, "appid")) return returnFail("商户号或appid错误", "unifiedorder unknown merchant");
    // The received sign must equal the one recomputed over the received fields with that
    // merchant's API key.
    if (text(fields, "sign") != kvn::AppMethod::getSignString(fields, m->apiKey))
        return returnFail("签名错误", "unifiedorder bad sign");

    const std::string outTradeNo = text(fields, "out_trade_no");
    const std::string outcome = outcomeOf(outTradeNo);
    // The html and returnFail outcomes answer before any state changes: an HTML error page, or an
    // unsigned FAIL.
    if (outcome == "html")
        return SandboxReply{200, kHtml, "<html><body><h1>502 Bad Gateway</h1></body></html>", "unifiedorder html"};
    if (outcome == "returnFail") return returnFail("系统繁忙，请稍后再试", "unifiedorder return FAIL");

    fnd::Json reply = {{"return_code", "SUCCESS"}, {"return_msg", "OK"}, {"appid", m->appId}, {"mch_id", m->mchId},
                       {"nonce_str", kvn::AppMethod::getRandomString()}};
    // Held to the end, so the paid check and prepay creation see one state.
    std::lock_guard lock(mutex_);
    const bool paid = paidOrders_.count(outTradeNo) > 0;
    const std::string total = text(fields, "total_fee");
    // total_fee must be all digits and positive: "100" passes, while "0", "1.00" and "-1" fail.
    const bool feeValid = !total.empty() && total.find_first_not_of("0123456789") == std::string::npos &&
                          fnd::integerValue(total) > 0;
    if (outcome == "resultFail" || paid || !feeValid) {
        reply["result_code"] = "FAIL";
        // Precedence is paid, then invalid fee, then resultFail: a paid order reports ORDERPAID
        // whatever the fee, and resultFail with a bad fee reports PARAM_ERROR.
        reply["err_code"] = paid ? "ORDERPAID" : feeValid ? "ORDERCLOSED" : "PARAM_ERROR";
        reply["err_code_des"] = paid      ? "该订单已支付"
                                : feeValid ? fixtures_.get("payments").value("errCodeDes", "订单已关闭")
                                           : "total_fee 参数错误";
        return weChatXml(std::move(reply), &m->apiKey, "unifiedorder result FAIL");
    }
    // The id starts with the increasing counter; its record starts unused and is bound to this
    // order and app id, which weChatApp checks.
    const std::string prepayId = "wx" + std::to_string(++counter_) + kvn::AppMethod::getRandomString().substr(0, 20);
    prepays_[prepayId] = Prepay{outTradeNo, m->appId, false};
    reply["result_code"] = "SUCCESS";
    reply["trade_type"] = "APP";
    reply["prepay_id"] = prepayId;
    return weChatXml(std::move(reply), &m->apiKey, "unifiedorder SUCCESS");
}

SandboxReply PaymentServices::serverPrepay(const std::string& orderId, const std::string& prefix) {
    const std::string outcome = outcomeOf(orderId);
    if (outcome == "prepayFail") return json({{"prepay_id", ""}, {"message", "下单失败"}}, "prepay failed");
    // This outcome answers numbers where text is normally sent.
    if (outcome == "prepayNumber") return json({{"prepay_id", 123456}, {"out_trade_no", 7}}, "prepay number");
    std::lock_guard lock(mutex_);
    // e.g. prefix XH, counter advanced to 5 and order A1 give out_trade_no XH5A1 and prepay_id
    // wxXH5; no prepay record is stored for these.
    const std::string tradeNo = prefix + std::to_string(++counter_) + orderId;
    return json({{"prepay_id", "wx" + prefix + std::to_string(counter_)}, {"out_trade_no", tradeNo}}, "prepay ok");
}

SandboxReply PaymentServices::weChatApp(const std::string& body) {
    const auto request = fnd::parseJson(body);
    if (!request || !request->is_object()) return json({{"ret", -1}}, "wechat app bad request");
    const Merchant* m = merchant("appid", text(*request, "appid"));
    if (!m) return json({{"ret", -1}}, "wechat app unknown app id");
    fnd::Json fields = fnd::Json::object();
    // The signed fields are rebuilt from the request, and a missing field becomes empty text.
    for (const char* name : {"appid", "partnerid", "prepayid", "noncestr", "package"}) fields[name] = text(*request, name);
    const auto stamp = request->find("timestamp");
    // An unsigned JSON number is signed as its decimal text, matching the text weChatRequest
    // signs; any other type signs as empty.
    fields["timestamp"] = stamp != request->end() && stamp->is_number_unsigned() ? std::to_string(stamp->get<std::uint64_t>())
                                                                               : std::string();
    // partnerid must be the merchant's mch_id, and the sign must match partnerSignOrder over the
    // rebuilt fields with the merchant's key.
    if (fields["partnerid"] != m->mchId ||
        text(*request, "sign") != kvn::AppMethod::partnerSignOrder(fields, m->apiKey)["sign"])
        return json({{"ret", -1}}, "wechat app bad sign");

    std::lock_guard lock(mutex_);
    auto prepay = prepays_.find(text(*request, "prepayid"));
    // The prepay must exist, be unused, belong to this app and not refer to an already paid order.
    if (prepay == prepays_.end() || prepay->second.used || prepay->second.appId != m->appId ||
        paidOrders_.count(prepay->second.outTradeNo))
        return json({{"ret", -1}}, "wechat app unknown or used prepay id");
    const std::string outcome = outcomeOf(prepay->second.outTradeNo);
    // A cancel leaves the prepay unused so the same id can be tried again; payFail consumes it
    // without recording a payment.
    if (outcome == "cancel") return json({{"ret", -2}}, "wechat app cancelled");
    prepay->second.used = true;
    if (outcome == "payFail") return json({{"ret", -1}}, "wechat app failed");
    // Once recorded, later unified orders for this order answer ORDERPAID and later app payments
    // fail.
    paidOrders_.insert(prepay->second.outTradeNo);
    return json({{"ret", 0}}, "wechat app paid");
}

SandboxReply PaymentServices::alipayApp(const std::string& body) {
    const auto result = [](const char* status, const char* memo, std::string note) {
        return json({{"resultStatus", status}, {"memo", memo}, {"result", ""}}, std::move(note));
    };
    // The signed text is everything before &sign=", and sign_type="RSA" must follow the sign.
    const auto signAt = body.find("&sign=\"");
    if (signAt == std::string::npos || body.find("&sign_type=\"RSA\"", signAt) == std::string::npos)
        return result("4000", "订单信息错误", "alipay no sign");
    const std::string unsignedPart = body.substr(0, signAt);
    const auto signEnd = body.find('"', signAt + 7);
    // Seven is the length of &sign=". The value runs to the next quote, or is empty if there is
    // none, and is percent-unescaped and Base64-decoded before an RSA-SHA1 check.
    const auto escaped = body.substr(signAt + 7, signEnd == std::string::npos ? 0 : signEnd - signAt - 7);
    const auto decoded = fnd::percentUnescape(escaped);
    const auto signature = decoded ? crypto::base64Decode(*decoded) : std::nullopt;
    // With no configured public key every order is refused.
    if (!signature || keys_.alipayPublicKeyPem.empty() ||
        !crypto::rsaSha1Verify(keys_.alipayPublicKeyPem,
                               {reinterpret_cast<const uint8_t*>(unsignedPart.data()), unsignedPart.size()},
                               *signature))
        return result("4000", "签名错误", "alipay bad sign");

    const auto fields = alipayFields(unsignedPart);
    const auto tradeNo = fields.find("out_trade_no");
    const std::string orderId = tradeNo == fields.end() ? std::string() : tradeNo->second;
    if (orderId.empty()) return result("4000", "缺少订单号", "alipay no order");
    const std::string outcome = outcomeOf(orderId);
    // Cancel is decided before the lock and records nothing; payFail and an already paid order
    // both answer 4000.
    if (outcome == "cancel") return result("6001", "用户中途取消", "alipay cancelled");
    std::lock_guard lock(mutex_);
    if (outcome == "payFail" || paidOrders_.count(orderId)) return result("4000", "订单支付失败", "alipay failed");
    paidOrders_.insert(orderId);
    return json({{"resultStatus", "9000"}, {"memo", ""}, {"result", "out_trade_no=\"" + orderId + "\"&success=\"true\""}},
                "alipay paid");
}

SandboxReply PaymentServices::order(const std::string& kind, const std::string& query) {
    const auto& payments = fixtures_.get("payments");
    const auto& orders = payments.value("orders", fnd::Json::object());
    // kind selects a template from the fixture's orders object; an unknown kind gives 404.
    auto it = orders.find(kind);
    if (it == orders.end() || !it->is_object())
        return SandboxReply{404, "text/plain", "no such order kind", "order kind unknown"};
    fnd::Json order = *it;
    std::map<std::string, std::string> params;
    // Splits the query at & and each item at its first =; items without = are skipped, and a value
    // that fails unescaping becomes empty.
    for (std::string_view rest = query; !rest.empty();) {
        const auto amp = rest.find('&');
        const auto item = rest.substr(0, amp);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos)
            params[std::string(item.substr(0, equals))] = fnd::percentUnescape(item.substr(equals + 1)).value_or("");
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    // The number topped up goes into the order's name; the amount chosen is the fee.
    const bool numberGiven = params.count("number") > 0;
    // Only a number from the query is checked as a phone number; the fixture's default is used as
    // it is.
    const std::string number = numberGiven ? params["number"] : payments.value("number", "");
    if (numberGiven && !isPhoneNumber(number)) return SandboxReply{400, "text/plain", "bad number", "order bad number"};
    if (params.count("fee")) {
        const auto fee = feeText(params["fee"]);
        if (!fee) return SandboxReply{400, "text/plain", "bad fee", "order bad fee"};
        order["pay_fee"] = *fee;
    }
    // Only the first placeholder in order_name is replaced.
    if (std::string name = text(order, "order_name"); name.find(kNumberPlaceholder) != std::string::npos) {
        name.replace(name.find(kNumberPlaceholder), kNumberPlaceholder.size(), number);
        order["order_name"] = name;
    }
    // Without an order_id in the query, one is made by joining KV, the epoch seconds and the
    // incremented counter.
    std::string orderId = params["order_id"];
    if (orderId.empty()) {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        orderId = "KV" + std::to_string(now) + std::to_string(++counter_);
    }
    order["order_id"] = orderId;
    // The sign covers pay_fee, order id, pay_type, notify_url and the salt joined in that order,
    // so it is computed only after fee and id are final.
    order["sign"] = kvn::AppMethod::signString(text(order, "pay_fee") + orderId + text(order, "pay_type") +
                                               text(order, "notify_url") + keys_.payOrderSalt);
    return json(order, "order " + kind);
}

SandboxReply PaymentServices::weChatRequest() {
    // Only the first configured merchant is used, and it needs an app id.
    if (keys_.merchants.empty() || keys_.merchants[0].appId.empty())
        return SandboxReply{503, "text/plain", "no merchant", "wxpay request without merchant"};
    const Merchant& m = keys_.merchants[0];
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    fnd::Json fields = fnd::Json::object();
    {
        std::lock_guard lock(mutex_);
        // One counter increment feeds both the trade number and the prepay id, and the prepay is
        // stored unused for weChatApp to consume.
        const std::string outTradeNo = "WP" + std::to_string(now) + std::to_string(++counter_);
        const std::string prepayId = "wx" + std::to_string(counter_) + kvn::AppMethod::getRandomString().substr(0, 20);
        prepays_[prepayId] = Prepay{outTradeNo, m.appId, false};
        fields = {{"appid", m.appId}, {"partnerid", m.mchId}, {"prepayid", prepayId},
                  {"noncestr", kvn::AppMethod::getRandomString()}, {"timestamp", std::to_string(now)},
                  {"package", "Sign=WXPay"}};
    }
    fnd::Json request = fields;
    // fields keeps the timestamp as text for signing, while the reply carries it as an unsigned
    // number, which weChatApp turns back into text before checking the sign.
    request["timestamp"] = static_cast<std::uint64_t>(now);
    request["sign"] = kvn::AppMethod::partnerSignOrder(fields, m.apiKey)["sign"];
    return json(request, "wxpay request");
}

SandboxReply PaymentServices::resultPage(const std::string& name) {
    // orderSucess.html and paySuccess.html render as success, the other two as failure.
    const bool paid = name == "orderSucess.html" || name == "paySuccess.html";
    const std::string title = paid ? "支付成功" : "支付失败";
    const std::string colour = paid ? "#1AAD19" : "#F64141";
    // The browser fills the detail paragraph from the decoded query string through textContent, so
    // it shows as text rather than being read as markup.
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width,initial-scale=1\"><title>" +
                       title +
                       "</title></head><body style=\"margin:0;font-family:sans-serif;background:#EFEFEF\">"
                       "<div style=\"background:#fff;padding:40px 20px;text-align:center\">"
                       "<div style=\"font-size:48px;color:" +
                       colour + "\">" + (paid ? "&#10004;" : "&#10008;") +
                       "</div><h2 style=\"color:#333\">" + title +
                       "</h2><p id=\"detail\" style=\"color:#999;word-break:break-all;overflow-wrap:anywhere\">"
                       "</p>"
                       "</div><script>document.getElementById('detail').textContent="
                       "decodeURIComponent(location.search.substring(1));</script></body></html>";
    return SandboxReply{200, kHtml, std::move(page), "result page"};
}

}  // namespace sandbox
