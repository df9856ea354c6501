// The carrier API routes of the sandbox, driven through the app's request layer.

#include "SandboxFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

using sandboxtest::kMember;
using sandboxtest::kPlain;

namespace {

// The launch and floating advertisement replies nest their list under activityResp, then mapInfo,
// then actlist. The reference is to an element of the envelope, so the envelope must outlive it.
const fnd::Json& actlistOf(const fnd::Json& envelope) { return envelope["activityResp"]["mapInfo"]["actlist"]; }

// The layout request is eleven text fields in a fixed order. LayoutRequestsCarryElevenTextsInOrder
// shows that the server answers 9002 when the type, the set of keys or their order differs.
fnd::Json pageRequest(const std::string& page, const std::string& phone, const std::string& token) {
    return fnd::Json{{"pagesize", "100"}, {"index", "0"},   {"pagename", page},   {"actchannel", "4"},
                     {"appOs", "3"},      {"appVersion", "2.6.0"}, {"phone", phone}, {"picLevel", "2"},
                     {"imei", ""},        {"token", token}, {"userid", ""}};
}

// The six pages that ActivityPagesCoverEveryLayoutTypeAndRoute requests, both logged out and
// logged in.
const std::vector<std::string> kPages = {"home", "superrecharge", "wealth", "mywealth", "my", "mysign"};

class CarrierApiTest : public sandboxtest::SandboxFixture {};

}  // namespace

TEST_F(CarrierApiTest, LaunchAndFloatingAdvertisements) {
    const fnd::Json launch = {{"acttype", "6"},   {"actchannel", "4"}, {"pagesize", "10"},
                              {"index", "0"},     {"appOs", "3"},      {"appVersion", "2.6.0"}};
    // acttype "6" asks for the launch advertisement, which the server gives as exactly one entry
    // while it is switched on.
    auto reply = api("/app/activity/activitylist", launch);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    ASSERT_EQ(actlistOf(*reply).size(), 1u);
    const auto& ad = actlistOf(*reply)[0];
    EXPECT_EQ(ad["actpurl"], server().url("/img/launch_ad_750x1334.png"));
    // isurl false marks the entry as one the app opens on tap.
    EXPECT_EQ(ad["isurl"], false);  // tappable
    EXPECT_EQ(ad["actiontype"], "sso");
    EXPECT_TRUE(ad["acturl"].get<std::string>().starts_with(server().url("/app/xq/html/")));

    // With the launch advertisement switched off, the reply is still a success, just with an empty
    // list.
    server().setLaunchAdvertisement(false);
    reply = api("/app/activity/activitylist", launch);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    EXPECT_TRUE(actlistOf(*reply).empty());

    // acttype "45" asks for the floating advertisement. It opens a plain address and requires
    // login ("isLogin" "1").
    const fnd::Json floating = {{"pagesize", "10"}, {"index", "0"}, {"acttype", "45"},
                                {"actchannel", "4"}, {"appOs", "3"}, {"appVersion", "2.6.0"}};
    reply = api("/app/activity/activitylist", floating);
    ASSERT_TRUE(reply);
    ASSERT_EQ(actlistOf(*reply).size(), 1u);
    EXPECT_EQ(actlistOf(*reply)[0]["actiontype"], "normalUrl");
    EXPECT_EQ(actlistOf(*reply)[0]["isLogin"], "1");

    // An acttype the server does not know gets an empty success, not an error code.
    reply = api("/app/activity/activitylist", fnd::Json{{"acttype", "99"}});
    ASSERT_TRUE(reply);
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    EXPECT_TRUE(actlistOf(*reply).empty());
}

// Together the six pages use every layout type and every kind of tap route, in
// both login states, and every section reads as the layout reader expects.
TEST_F(CarrierApiTest, ActivityPagesCoverEveryLayoutTypeAndRoute) {
    // Both sets are filled over the twelve requests (six pages × two login states), so a type or
    // route needs only appear once somewhere.
    std::set<int> layoutTypes;
    std::set<std::string> routes;
    bool serviceSpecialCase = false;
    // The empty token is the logged-out state. tokenOf(kMember) gives a token the server knows.
    for (const auto& token : {std::string(), tokenOf(kMember)}) {
        for (const auto& page : kPages) {
            const auto reply = api("/app/activity/queryActivityList", pageRequest(page, kMember, token));
            ASSERT_TRUE(reply) << page;
            ASSERT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply)) << page;
            const auto& actlist = (*reply)["actlist"];
            ASSERT_FALSE(actlist.empty()) << page;
            for (const auto& section : actlist) {
                ASSERT_TRUE(section["modelayouttype"].is_string()) << page;
                const int type = std::stoi(section["modelayouttype"].get<std::string>());
                layoutTypes.insert(type);
                ASSERT_TRUE(section["actdata"].is_array()) << page;
                int index = 0;
                for (const auto& item : section["actdata"]) {
                    const auto action = item["actiontype"].get<std::string>();
                    const auto url = item["acturl"].get<std::string>();
                    EXPECT_TRUE(item["actpurl"].get<std::string>().starts_with(server().url("/img/"))) << url;
                    // Native routes are told apart by their address, for example "native:wifi".
                    // Other routes are kept by action alone.
                    routes.insert(action == "native" ? "native:" + url : action);
                    // Only the first item of a type-2 section counts, and only when it opens
                    // xq_service.html.
                    if (type == 2 && index == 0 && url == server().url("/app/xq/html/xq_service.html"))
                        serviceSpecialCase = true;
                    ++index;
                }
            }
        }
    }
    std::set<int> all;
    // The layout types expected are exactly 1 to 18, no more and no fewer.
    for (int type = 1; type <= 18; ++type) all.insert(type);
    EXPECT_EQ(layoutTypes, all);
    for (const char* route : {"sso", "normalUrl", "native:wifi", "native:subphone", "native:order",
                              "native:NumberActivation", "native:wallet", "native:sign"})
        EXPECT_TRUE(routes.contains(route)) << route;
    EXPECT_TRUE(serviceSpecialCase);
}

TEST_F(CarrierApiTest, LayoutVariantFollowsTheToken) {
    // Returns 0 sections on a failed request, so the comparisons below still run after EXPECT_TRUE
    // has recorded the failure.
    const auto sections = [&](const std::string& token) {
        const auto reply = api("/app/activity/queryActivityList", pageRequest("home", kMember, token));
        EXPECT_TRUE(reply);
        return reply ? (*reply)["actlist"].size() : 0u;
    };
    const auto loggedOut = sections("");
    const auto loggedIn = sections(tokenOf(kMember));
    EXPECT_GT(loggedIn, loggedOut);
    // A token the server never issued is read as logged out.
    EXPECT_EQ(sections("not-a-token"), loggedOut);
    // issueToken hands out a new token for a known number. It yields the logged-in layout just
    // like the fixture's token.
    const auto issued = server().issueToken(kPlain);
    ASSERT_TRUE(issued);
    EXPECT_EQ(sections(*issued), loggedIn);
    // A number the server has no account for gets no token.
    EXPECT_FALSE(server().issueToken("19900000000"));

    // A page the server has nothing for is an empty success.
    const auto reply = api("/app/activity/queryActivityList", pageRequest("nosuchpage", kMember, ""));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    EXPECT_TRUE((*reply)["actlist"].empty());
}

TEST_F(CarrierApiTest, LayoutRequestsCarryElevenTextsInOrder) {
    auto code = [&](const fnd::Json& body) {
        const auto reply = api("/app/activity/queryActivityList", body);
        return reply ? (*reply)["CODE"].get<std::string>() : std::string("none");
    };
    // Eleven strings in the expected order give "0000", even with empty phone and token.
    EXPECT_EQ(code(pageRequest("home", "", "")), "0000");
    auto numeric = pageRequest("home", "", "");
    // The same request with a numeric pagesize is refused with 9002.
    numeric["pagesize"] = 100;
    EXPECT_EQ(code(numeric), "9002");
    auto missing = pageRequest("home", "", "");
    missing.erase("imei");
    EXPECT_EQ(code(missing), "9002");
    auto extra = pageRequest("home", "", "");
    extra["more"] = "x";
    EXPECT_EQ(code(extra), "9002");
    fnd::Json swapped = fnd::Json::object();
    // All eleven keys are present here, but index comes before pagesize and every value is empty.
    // The request is refused with 9002.
    for (const char* key : {"index", "pagesize", "pagename", "actchannel", "appOs", "appVersion", "phone", "picLevel",
                            "imei", "token", "userid"})
        swapped[key] = "";
    EXPECT_EQ(code(swapped), "9002");
}

TEST_F(CarrierApiTest, LayoutSwitchesPerPage) {
    // Each page's reply is switched on its own. mywealth, left alone, still serves its fixture.
    server().setLayoutReply("home", sandbox::LayoutReply::Failure);
    server().setLayoutReply("wealth", sandbox::LayoutReply::EmptyList);
    server().setLayoutReply("my", sandbox::LayoutReply::EmptyBody);
    auto home = api("/app/activity/queryActivityList", pageRequest("home", "", ""));
    ASSERT_TRUE(home);
    EXPECT_EQ((*home)["CODE"], "9999");
    auto wealth = api("/app/activity/queryActivityList", pageRequest("wealth", "", ""));
    ASSERT_TRUE(wealth);
    EXPECT_EQ((*wealth)["CODE"], "0000");
    EXPECT_TRUE((*wealth)["actlist"].empty());
    // Read through post rather than api, and checked only for an empty reply.
    const auto my = post("/app/activity/queryActivityList", fnd::writeJson(pageRequest("my", "", "")),
                         kvn::CommonFunc::bodyKey());
    ASSERT_TRUE(my.reply);
    EXPECT_TRUE(my.reply->empty());
    auto other = api("/app/activity/queryActivityList", pageRequest("mywealth", "", ""));
    ASSERT_TRUE(other);
    EXPECT_FALSE((*other)["actlist"].empty());
    // Fixture switches home back to its normal layout.
    server().setLayoutReply("home", sandbox::LayoutReply::Fixture);
    home = api("/app/activity/queryActivityList", pageRequest("home", "", ""));
    EXPECT_FALSE((*home)["actlist"].empty());
}

// Replies are kept per variant; a restarted server reads its fixtures again, so
// the addresses in its layouts name its new port.
TEST_F(CarrierApiTest, LayoutRepliesFollowTheFixturesOfARestart) {
    // The address base of the first server, which the layouts embed in their links.
    const auto firstBase = server().url("");
    const auto text = [&](const std::string& token) {
        const auto reply = api("/app/activity/queryActivityList", pageRequest("home", kMember, token));
        return reply ? fnd::writeJson(*reply) : std::string();
    };
    const auto loggedOut = text("");
    // Asking twice with the same token gives the identical reply text.
    EXPECT_EQ(text(""), loggedOut);
    EXPECT_NE(text(tokenOf(kMember)), loggedOut);
    EXPECT_NE(loggedOut.find(firstBase), std::string::npos);

    const int oldPort = server().port();
    // The old port is freed, and then taken by the holder socket below.
    server().stop();
    // Holds the old port, so the restart gets another one.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets the holder bind a port the stopped server has only just released.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(oldPort));
    const int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The holder is bound but not listening; binding is enough to occupy the port.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // start() returns false on success, or a value holding the error, which is printed when the
    // assertion fails.
    const auto error = server().start();
    ::close(holder);
    ASSERT_FALSE(error) << *error;
    ASSERT_NE(server().port(), oldPort);

    const auto restarted = text("");
    // The restarted layouts must not carry the old base, proving the fixtures were read again with
    // the new port.
    EXPECT_EQ(restarted.find(firstBase), std::string::npos);
    EXPECT_NE(restarted.find(server().url("")), std::string::npos);
}

TEST_F(CarrierApiTest, VersionCheckFollowsTheUpdateSwitch) {
    // Each update mode is set in turn on the same server, and the version query reports hasNew and
    // mustUpdate as text flags.
    const struct {
        sandbox::UpdateMode mode;
        const char* hasNew;
        const char* mustUpdate;
    } cases[] = {
        {sandbox::UpdateMode::None, "0", "0"},
        {sandbox::UpdateMode::Optional, "1", "0"},
        {sandbox::UpdateMode::Forced, "1", "1"},
    };
    for (const auto& c : cases) {
        server().setUpdateMode(c.mode);
        const auto reply = api("/app/updateinfo/updateinfoquery", fnd::Json{{"os", "3"}, {"version", "2.6.0"}});
        ASSERT_TRUE(reply);
        const auto& data = (*reply)["data"];
        EXPECT_EQ(data["hasNew"], c.hasNew) << static_cast<int>(c.mode);
        EXPECT_EQ(data["mustUpdate"], c.mustUpdate) << static_cast<int>(c.mode);
        if (std::string(c.hasNew) == "1") {
            EXPECT_FALSE(data["message"].get<std::string>().empty());
            EXPECT_FALSE(data["version"].get<std::string>().empty());
        }
    }
}

TEST_F(CarrierApiTest, TokenRefreshKnowsItsTokens) {
    // The app's address keeps its trailing "?".
    auto reply = api("/app/logonin/refreshTokenJVR?", fnd::Json{{"token", tokenOf(kMember)}});
    ASSERT_TRUE(reply);
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));

    // Both an expired token and the text "(null)" sent by a logged-out app get 1001 with a
    // message.
    for (const auto& token : {std::string("expired-token"), std::string("(null)")}) {
        reply = api("/app/logonin/refreshTokenJVR?", fnd::Json{{"token", token}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["CODE"], "1001") << token;
        EXPECT_FALSE((*reply)["MESSAGE"].get<std::string>().empty());
    }
}

TEST_F(CarrierApiTest, ProgrammeSummaryLoggedInAndOut) {
    const auto body = [](const std::string& token, const std::string& userId) {
        return fnd::Json{{"token", token},       {"userid", userId}, {"phone", kMember},
                         {"cust_id", "800001"}, {"appOs", "3"},     {"appVersion", "2.6.0"}};
    };
    // Logged in, the summary carries the money, coupon and discount fields alongside the activity.
    auto reply = api("/app/activity/querysupercharageinfo", body(tokenOf(kMember), "900001"));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    const auto& data = (*reply)["data"];
    EXPECT_TRUE(data.contains("money"));
    EXPECT_TRUE(data.contains("coupon"));
    EXPECT_TRUE(data.contains("discount_info"));
    EXPECT_TRUE(data["supercharge_activity"].is_object());

    // Logged out, the app sends "(null)" and shows only the activity.
    reply = api("/app/activity/querysupercharageinfo", body("(null)", "(null)"));
    // With "(null)" as token and user id, the reply is still a success, but without money.
    ASSERT_TRUE(reply);
    ASSERT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    EXPECT_FALSE((*reply)["data"].contains("money"));
    EXPECT_TRUE((*reply)["data"]["supercharge_activity"]["acttitle"].is_string());
}

TEST_F(CarrierApiTest, UserInfoCarriesJsonTextInMessage) {
    auto reply = api("/app/logonin/getjvruserinfo", fnd::Json{{"token", tokenOf(kMember)}, {"userId", "900001"}});
    ASSERT_TRUE(reply);
    ASSERT_TRUE((*reply)["MESSAGE"].is_string());
    // MESSAGE is a string holding JSON text. It is parsed here into the user's details.
    const auto info = fnd::parseJson((*reply)["MESSAGE"].get<std::string>());
    ASSERT_TRUE(info && info->is_object());
    EXPECT_EQ((*info)["isRealName"], "0");
    EXPECT_EQ((*info)["memberStatus"], "101");
    EXPECT_TRUE((*info)["memberType"].is_string());
    EXPECT_TRUE((*info)["memberLevel"].is_string());
    EXPECT_TRUE((*info)["certificationInfo"].is_object());
    EXPECT_TRUE((*info)["userBankList"].is_array());

    // Another user's id, or an unknown token: plain text, nothing to merge.
    for (const auto& [token, userId] : {std::pair{tokenOf(kMember), std::string("900002")},
                                        std::pair{std::string("unknown"), std::string("900001")}}) {
        // Both a known token asking about another user's id and an unknown token give 1001.
        reply = api("/app/logonin/getjvruserinfo", fnd::Json{{"token", token}, {"userId", userId}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["CODE"], "1001");
        // In these cases MESSAGE is plain text that does not parse as JSON.
        EXPECT_FALSE(fnd::parseJson((*reply)["MESSAGE"].get<std::string>()));
    }
}

TEST_F(CarrierApiTest, OrdersOfTheAccountSystemUser) {
    const auto body = [](const std::string& userId) {
        // The order query nests its filters under "param" and its paging under "pagination".
        return fnd::Json{
            {"param", {{"channelCode", "10027"}, {"custId", "800001"}, {"userId", userId}, {"orderType", "8"}}},
            {"pagination", {{"pageSize", "1000"}, {"index", "0"}}}};
    };
    auto reply = api("/app/allpeoplecharge/queryorderinfo", body("900001"));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
    EXPECT_EQ((*reply)["dclList"].size(), 3u);

    reply = api("/app/allpeoplecharge/queryorderinfo", body("900002"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["dclList"].empty());

    // A "(null)" user id gets 1002, where an unknown numeric id gets an empty list.
    reply = api("/app/allpeoplecharge/queryorderinfo", body("(null)"));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["CODE"], "1002");
}

TEST_F(CarrierApiTest, AssetSummaryIsAFlatObjectOfChineseLabels) {
    auto reply = api("/app/ThirdPartyQuery/allquery", fnd::Json{{"phone", kMember}});
    ASSERT_TRUE(reply);
    // The asset summary has no CODE envelope; its labels are the top-level keys.
    EXPECT_FALSE(reply->contains("CODE"));
    for (const char* label : {"零钱", "分红", "Velmora", "Quillet", "银行卡", "总资产", "信用额度"})
        EXPECT_TRUE(reply->contains(label)) << label;
    EXPECT_EQ((*reply)["总资产"], "1015.70");
    EXPECT_EQ((*reply)["信用额度"], "800");

    // An unknown phone gets the 1002 envelope instead, with none of the labels.
    reply = api("/app/ThirdPartyQuery/allquery", fnd::Json{{"phone", "19900000000"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["CODE"], "1002");
    EXPECT_FALSE(reply->contains("总资产"));
}
