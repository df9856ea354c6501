#pragma once
// The message extensions between the app and the customer-service system: the visitor
// data on every message the user sends, the rating reply, and on incoming text messages
// the robot menus, the order and tracking cards and the rating invitations.

#include "platform/foundation/Json.h"
#include "platform/foundation/text.h"
#include "platform/kits/InstantMessage.h"

#include <optional>
#include <string>
#include <vector>

namespace kvn {

class CustomerServiceExt {
public:
    // {"weichat": {"visitor": {...}, "queueName": ...}} from the login record now; a
    // missing name or number is sent as "". Sale type 0 "shouqian", 1 "shouhou", 2 no queue.
    static fnd::Json ext(long long saleType);
};

class RatingInvitationExt {
public:
    // An invitation to rate the service: not from the account the kit reports logged in,
    // with "weichat"/"ctrlType" equal to "inviteEnquiry".
    static bool isInvitation(const kit::Message& message);
    // Answered already: "weichat" has the key "enable" (whatever its value).
    static bool isAnswered(const kit::Message& message);
};

class RatingReplyExt {
public:
    // The "weichat" value of the reply: {"ctrlType": "enquiry", "ctrlArgs": the
    // invitation's "ctrlArgs" with "summary" and "detail" set}; none when the invitation
    // has no "ctrlArgs" object.
    static std::optional<fnd::Json> weichat(const fnd::Json& invitationExt, int score, const std::string& detail);
};

class RobotMenuExt {
public:
    struct Item {
        std::string text;
        fnd::TextRange range;  // UTF-16 units in the shown text; kNotFound when absent
    };
    static bool isMenu(const fnd::Json& ext);
    // The title (a title that is not text shows ""), then each text item on a line of its own.
    static std::string shownText(const fnd::Json& ext);
    // The text items, each at its first occurrence in the shown text.
    static std::vector<Item> items(const fnd::Json& ext);
};

class ServiceCardExt {
public:
    static constexpr const char* kFallbackImage = "imageDownloadFail.png";
    struct Card {
        bool isOrder = false;  // else a tracking card
        std::string title;
        std::string orderTitle;
        std::string desc;
        std::string price;
        std::string imageName;  // the fallback picture when none is named
    };
    static bool isCard(const fnd::Json& ext);
    static Card card(const fnd::Json& ext);
};

enum class TextMessageKind { RobotMenu, Card, RatingInvitation, PlainText };

// The kind of a text message, in this order: menu, card, invitation, plain text.
TextMessageKind textMessageKind(const kit::Message& message);

}  // namespace kvn
