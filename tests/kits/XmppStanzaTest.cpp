// Received chat stanzas as the XMPP kit reads them, hostile ones included: nesting the
// library would build and free recursively is left out before it is built, and a peer's
// extension JSON is read with the nesting bound.

#include "platform/kits/ChatStore.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/kits/XmppLibrary.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr const char* kStanzaDomain = "korvena.chat";
constexpr const char* kStanzaAccount = "17000000001";

std::string chatStanza(const std::string& inner) {
    return "<message xmlns='jabber:client' type='chat' id='m1' from='kvnservice@korvena.chat/desk' "
           "to='17000000001@korvena.chat'><body>你好</body>" +
           inner + "</message>";
}

std::string repeated(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

class XmppStanzaTest : public kvntest::TempHomeTest {};

}  // namespace

TEST_F(XmppStanzaTest, AChatMessageIsReadWithItsExtension) {
    auto message = kit::XmppInstantMessagingClient::messageFromStanza(
        chatStanza("<ext xmlns='urn:korvena:chat:0'>{\"weichat\":{\"queueName\":\"shouqian\"}}</ext>"
                   "<media xmlns='urn:korvena:chat:0' kind='1'/>"),
        kStanzaDomain, kStanzaAccount);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->from, "kvnservice");
    EXPECT_EQ(message->to, kStanzaAccount);
    EXPECT_EQ(message->messageId, "kvnservice/m1");
    EXPECT_EQ(message->messageBodies.at(0).text, "你好");
    EXPECT_EQ(message->ext["weichat"]["queueName"], "shouqian");

    // Not a chat message of the domain: none.
    for (const std::string& other :
         {std::string("<message type='chat' from='x@elsewhere.chat'><body>a</body></message>"),
          std::string("<message type='groupchat' from='x@korvena.chat'><body>a</body></message>"),
          std::string("<message type='error' from='x@korvena.chat'><body>a</body></message>"),
          std::string("<iq type='get' from='x@korvena.chat'/>"), std::string("<message"), std::string()})
        EXPECT_FALSE(kit::XmppInstantMessagingClient::messageFromStanza(other, kStanzaDomain, kStanzaAccount))
            << other;
}

TEST_F(XmppStanzaTest, ADelayStampIsHeldBetweenTheEarliestDateAndNow) {
    kvntest::VirtualClock clock;
    const std::int64_t now = static_cast<std::int64_t>(kvntest::VirtualClock::kStart) * 1000;
    const std::int64_t floor = kit::XmppInstantMessagingClient::kEarliestStamp;
    const struct {
        std::string stamp;
        std::int64_t dated;
    } cases[] = {
        {"2025-12-31T23:00:00Z", now - 3600 * 1000},           // kept while offline: its own date
        {"2025-12-31T23:00:00.250+01:00", now - 2 * 3600 * 1000 + 250},
        {"2000-01-01T00:00:00Z", floor},
        {"9999-12-31T23:59:59Z", now},                         // from the future: now
        {"2026-01-01T00:00:05Z", now},
        {"0001-01-01T00:00:00Z", floor},                       // before the earliest date: that date
        {"1970-01-01T00:00:00Z", floor},
        {"1999-12-31T23:59:59.999Z", floor},
        {"yesterday", now},                                    // unreadable: now
    };
    for (const auto& c : cases) {
        auto message = kit::XmppInstantMessagingClient::messageFromStanza(
            chatStanza("<delay xmlns='urn:xmpp:delay' stamp='" + c.stamp + "'/>"), kStanzaDomain, kStanzaAccount);
        ASSERT_TRUE(message) << c.stamp;
        EXPECT_EQ(message->timestamp, c.dated) << c.stamp;
    }
}

TEST_F(XmppStanzaTest, AnExtensionNestedTooDeeplyIsLeftOutAndTheTextIsKept) {
    // 60,000 levels: refused by the bounded reader; the message keeps its text, and the
    // store takes it.
    const std::string deep = repeated("[", 60000) + repeated("]", 60000);
    auto message = kit::XmppInstantMessagingClient::messageFromStanza(
        chatStanza("<ext xmlns='urn:korvena:chat:0'>{\"a\":" + deep + "}</ext>"), kStanzaDomain, kStanzaAccount);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->ext.empty());
    EXPECT_EQ(message->messageBodies.at(0).text, "你好");

    kit::ChatStore store(kit::ChatStore::accountFolder(kStanzaAccount));
    ASSERT_TRUE(store.isOpen());
    EXPECT_TRUE(store.insert(message));
    auto stored = store.find(message->messageId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageBodies.at(0).text, "你好");
}

TEST_F(XmppStanzaTest, ElementsNestedDeeperThanTheBoundAreLeftOutBeforeTheyAreBuilt) {
    // A million levels would overflow the stack when the library frees the stanza.
    const std::size_t levels = 1000000;
    auto message = kit::XmppInstantMessagingClient::messageFromStanza(
        chatStanza(repeated("<a>", levels) + "deep text" + repeated("</a>", levels)), kStanzaDomain,
        kStanzaAccount);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->messageBodies.at(0).text, "你好");

    // Within the bound, nesting is kept as sent.
    const int within = kit::XmppLibrary::kMaxElementDepth - 4;
    auto nested = kit::XmppInstantMessagingClient::messageFromStanza(
        "<message type='chat' id='m2' from='kvnservice@korvena.chat'>" + repeated("<a>", within) + "<body>里</body>" +
            repeated("</a>", within) + "<body>外</body></message>",
        kStanzaDomain, kStanzaAccount);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->messageBodies.at(0).text, "外");
}
