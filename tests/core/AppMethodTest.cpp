/*
 * Tests the static helpers of AppMethod: building and digesting the text signed for an order and
 * for a payment request, ordering keys so digit runs compare by value, making random nonces,
 * checking dotted IPv4 text, and choosing a device address from network interfaces. The address
 * tests install a scripted interface list for the scope of each case, so the address lookups read
 * that list instead of the machine's. Expected digests are uppercase hexadecimal.
 */
#include "core/AppMethod.h"

#include "support/ScriptedNetworkInterfaces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using device::AddressFamily;
using device::NetworkInterface;
using fnd::Json;
using kvn::AppMethod;

namespace {

// Digests below were made with md5sum over the signed texts.

TEST(WeChatOrderSignature, NumericAwareOrderSkipsEmptySignAndKey) {
    // The expected text below leaves out "sign", "key" and the empty "limit_pay", keeps the number
    // 1000 as "device_info=1000", and puts the key argument last as "&key=".
    const Json params = {{"nonce_str", "ibuaiVcKdpRxkhJA"}, {"mch_id", "10000100"}, {"body", "test"},
                         {"appid", "wxd930ea5d5a258f4f"}, {"device_info", 1000},    {"sign", "OLD"},
                         {"key", "x"},                     {"limit_pay", ""}};
    const std::string key = "192006250b4c09247ec02edce69f6a2d";
    EXPECT_EQ(AppMethod::signedTextOfOrder(params, key),
              "appid=wxd930ea5d5a258f4f&body=test&device_info=1000&mch_id=10000100&nonce_str=ibuaiVcKdpRxkhJA&key=" +
                  key);
    // getSignString digests the same text that signedTextOfOrder returns for these arguments.
    EXPECT_EQ(AppMethod::getSignString(params, key), "9A0A8659F005D6984697E2CA0A9CF3B7");

    // Runs of digits compare by value: a2 before a10.
    EXPECT_EQ(AppMethod::signedTextOfOrder({{"a10", "y"}, {"a2", "x"}}, "K"), "a2=x&a10=y&key=K");
    // The same a2/a10 pair digested, so the digest follows the value order and not the byte order.
    EXPECT_EQ(AppMethod::getSignString({{"a10", "y"}, {"a2", "x"}}, "K"), "A490AC948BAA6B7BB5DE044EE0128B52");
    // The signed text is never escaped.
    EXPECT_EQ(AppMethod::signedTextOfOrder({{"body", "A&B<\"'>"}}, "K"), "body=A&B<\"'>&key=K");
}

// "a02" equals "a2" because digit runs compare by value; "mch_id" sorts before "mch_id_" as its
// prefix; "a_b" sorts before "ab" because '_' is below 'b'.
TEST(WeChatOrderSignature, NumericComparison) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a2", "a10", -1}, {"a10", "a2", 1}, {"a02", "a2", 0}, {"time_expire", "time_start", -1},
        {"total_fee", "trade_type", -1}, {"nonce_str", "notify_url", -1}, {"mch_id", "mch_id_", -1},
        {"out_trade_no", "out_trade_no", 0}, {"a_b", "ab", -1},
    };
    for (const auto& c : cases) {
        const int got = AppMethod::compareNumeric(c.a, c.b);
        // Folds any positive result to 1 and any negative one to -1, so compareNumeric may return
        // any magnitude.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// The pay request text sorts its six keys plainly and leaves the "=" inside "Sign=WXPay" as it is;
// partnerSignOrder returns the input fields plus one "sign" field.
TEST(WeChatPayRequestSignature, SixFieldsInPlainOrder) {
    const Json params = {{"appid", "wx1"},     {"partnerid", "1900"}, {"prepayid", "wx20"},
                         {"noncestr", "abc"},  {"timestamp", "1412000000"}, {"package", "Sign=WXPay"}};
    EXPECT_EQ(AppMethod::signedTextOfPayRequest(params, "K32"),
              "appid=wx1&noncestr=abc&package=Sign=WXPay&partnerid=1900&prepayid=wx20&timestamp=1412000000&key=K32");
    const Json signedParams = AppMethod::partnerSignOrder(params, "K32");
    EXPECT_EQ(signedParams["sign"], "7EC1F4315F5A0E9FCE3FA20EA37ACE9D");
    EXPECT_EQ(signedParams["appid"], "wx1");
    EXPECT_EQ(signedParams.size(), 7u);

    // Nothing to sign: "&key=" and the key; non-texts and empty texts are skipped.
    EXPECT_EQ(AppMethod::signedTextOfPayRequest({{"a", ""}, {"b", 5}}, "K"), "&key=K");
    // An empty object still gets a "sign" field.
    EXPECT_EQ(AppMethod::partnerSignOrder(Json::object(), "K")["sign"], "72CF649DDC541F6286A320885A12C9B1");
}

// The classes set gathers characters over all 50 nonces, so each class must appear somewhere in
// the run, not in each nonce.
TEST(Nonce, ThirtyOneLettersAndDigitsFromEveryClass) {
    std::set<int> classes;
    std::set<std::string> seen;
    for (int round = 0; round < 50; ++round) {
        const std::string nonce = AppMethod::getRandomString();
        ASSERT_EQ(nonce.size(), 31u);
        for (char c : nonce) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << nonce;
            // Class 0 is digits, 1 uppercase, 2 lowercase; this works because '9' < 'A' <= 'Z' <
            // 'a' in ASCII.
            classes.insert(c <= '9' ? 0 : c <= 'Z' ? 1 : 2);
        }
        seen.insert(nonce);
    }
    EXPECT_EQ(classes.size(), 3u);
    // Calls within one second differ: the source is not seeded by the clock.
    EXPECT_EQ(seen.size(), 50u);
}

// Leading zeros are accepted, each part must be at most 255, there must be exactly four non-empty
// parts, and no surrounding space is allowed.
TEST(DeviceAddress, DottedIPv4Only) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"10.0.0.1", true},     {"001.002.003.004", true}, {"255.255.255.255", true}, {"0.0.0.0", true},
        {"256.1.1.1", false},   {"1.2.3", false},          {"1.2.3.4.5", false},      {"", false},
        {"fe80::1", false},     {"1.2.3.", false},         {".1.2.3", false},         {"1..2.3", false},
        {"1.2.3.1000", false},  {" 1.2.3.4", false},       {"1.2.3.4 ", false},       {"a.b.c.d", false},
        {"199.299.1.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppMethod::isValidatIP(c.text), c.valid) << c.text;
}

NetworkInterface iface(const char* name, AddressFamily family, const char* address, bool up = true) {
    return NetworkInterface{name, family, address, up};
}

// The cases cover a tunnel beating Wi-Fi, a down interface being skipped, a repeated name keeping
// its later address, and unknown names being ignored; IPv6-only input makes the two preferences
// differ.
TEST(DeviceAddress, PreferenceOrderOverScriptedInterfaces) {
    const auto v4 = AddressFamily::IPv4;
    const auto v6 = AddressFamily::IPv6;
    const struct {
        const char* name;
        std::vector<NetworkInterface> list;
        const char* preferV4;
        const char* preferV6;
    } cases[] = {
        {"nothing", {}, "0.0.0.0", "0.0.0.0"},
        {"cellular only", {iface("pdp_ip0", v4, "10.1.2.3")}, "10.1.2.3", "10.1.2.3"},
        {"wifi and tunnel", {iface("en0", v4, "192.168.1.5"), iface("utun0", v4, "10.8.0.2")}, "10.8.0.2",
         "10.8.0.2"},
        {"interface down", {iface("en0", v4, "192.168.1.5", false), iface("pdp_ip0", v4, "10.1.2.3")}, "10.1.2.3",
         "10.1.2.3"},
        {"last address wins", {iface("en0", v4, "192.168.1.5"), iface("en0", v4, "192.168.1.6")}, "192.168.1.6",
         "192.168.1.6"},
        // No valid IPv4 anywhere: the last key of the order, even an IPv6 one.
        {"ipv6 cellular", {iface("pdp_ip0", v6, "2001:db8::1")}, "2001:db8::1", "0.0.0.0"},
        {"ipv6 wifi only", {iface("en0", v6, "fe80::1")}, "0.0.0.0", "0.0.0.0"},
        {"other names ignored", {iface("lo", v4, "127.0.0.1"), iface("docker0", v4, "172.17.0.1")}, "0.0.0.0",
         "0.0.0.0"},
    };
    for (const auto& c : cases) {
        // The scripted list stays installed only for this loop pass, so no case sees another's
        // interfaces.
        kvntest::ScriptedNetworkInterfaces::Installed installed(c.list);
        EXPECT_EQ(AppMethod::getIPAddress(true), c.preferV4) << c.name;
        EXPECT_EQ(AppMethod::getIPAddress(false), c.preferV6) << c.name;
    }
    // getIPAddresses keys each address as name plus "/ipv4" or "/ipv6".
    kvntest::ScriptedNetworkInterfaces::Installed installed({iface("en0", v4, "192.168.1.5"), iface("en0", v6, "fe80::1")});
    EXPECT_EQ(AppMethod::getIPAddresses(), (Json{{"en0/ipv4", "192.168.1.5"}, {"en0/ipv6", "fe80::1"}}));
}

// defaultRouteInterface picks the eth0 row of the route table and gives an empty name for empty
// text; phoneName maps the default-route interface to "en0" and "tun0" to "utun0", while "wg1" and
// "docker0" keep their names.
TEST(DeviceAddress, PhoneNamesForThisMachinesInterfaces) {
    using device::LocalNetworkInterfaces;
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    EXPECT_EQ(LocalNetworkInterfaces::defaultRouteInterface(table), "eth0");
    EXPECT_EQ(LocalNetworkInterfaces::defaultRouteInterface(""), "");
    EXPECT_EQ(LocalNetworkInterfaces::phoneName("eth0", "eth0", {}), "en0");
    EXPECT_EQ(LocalNetworkInterfaces::phoneName("tun0", "eth0", {"tun0"}), "utun0");
    EXPECT_EQ(LocalNetworkInterfaces::phoneName("wg1", "eth0", {"tun0", "wg1"}), "wg1");
    EXPECT_EQ(LocalNetworkInterfaces::phoneName("docker0", "eth0", {}), "docker0");
    // This machine's list never names a cellular interface.
    for (const auto& entry : LocalNetworkInterfaces().list()) EXPECT_NE(entry.name, "pdp_ip0");
}

}  // namespace
