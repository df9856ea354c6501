/*
 * Reads and builds the JSON extensions carried on chat messages. path walks nested members and
 * stops at the first absent key, and textAt reads one string member; each Ext class uses these two
 * helpers to recognize or build one kind of extension. textMessageKind tries the checks in a fixed
 * order. A message with "msgtype"/"choice" is therefore a menu, even though the card check, which
 * only needs "msgtype", would also match it. No state is kept here: the visitor data and the
 * invitation check read the login record and the kit afresh on each call.
 */
#include "chat/MessageExt.h"

#include "core/JsonFields.h"
#include "core/UserLoginDataManager.h"
#include "platform/kits/InstantMessagingClient.h"

#include <nlohmann/json.hpp>

namespace kvn {

namespace {

// Descends one key per step and gives nullptr at the first key that is missing; an empty key list
// returns the object itself. Example: on {"weichat":{"enable":0}}, {"weichat","enable"} gives the
// 0 member and {"weichat","x"} gives nullptr.
const fnd::Json* path(const fnd::Json& object, std::initializer_list<const char*> keys) {
    const fnd::Json* at = &object;
    for (const char* key : keys)
        if (!(at = jsonMember(*at, key))) return nullptr;
    return at;
}

std::string textAt(const fnd::Json& object, const char* key) {
    const fnd::Json* value = jsonMember(object, key);
    // A missing key and a non-string value both come back as "", so a caller cannot tell them
    // apart from an empty string.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

fnd::Json CustomerServiceExt::ext(long long saleType) {
    // Read once and used for both trueName and userNickname, so the two fields always agree.
    const std::string name = UserLoginDataManager::getUserName().value_or("");
    fnd::Json weichat = {{"visitor",
                          {{"trueName", name},
                           {"phone", UserLoginDataManager::getLoginNum().value_or("")},
                           {"userNickname", name}}}};
    // Any other sale type, including negative ones, leaves "queueName" out.
    if (saleType == 0)
        weichat["queueName"] = "shouqian";
    else if (saleType == 1)
        weichat["queueName"] = "shouhou";
    return fnd::Json{{"weichat", std::move(weichat)}};
}

bool RatingInvitationExt::isInvitation(const kit::Message& message) {
    // With no login name reported, the comparison is against "", so a message whose sender is
    // empty is never taken as an invitation.
    if (message.from == kit::InstantMessagingClient::shared()->loginUsername().value_or("")) return false;
    const fnd::Json* type = path(message.ext, {"weichat", "ctrlType"});
    return type && type->is_string() && type->get<std::string>() == "inviteEnquiry";
}

bool RatingInvitationExt::isAnswered(const kit::Message& message) {
    return path(message.ext, {"weichat", "enable"}) != nullptr;
}

std::optional<fnd::Json> RatingReplyExt::weichat(const fnd::Json& invitationExt, int score,
                                                 const std::string& detail) {
    const fnd::Json* args = path(invitationExt, {"weichat", "ctrlArgs"});
    if (!args || !args->is_object()) return std::nullopt;
    // Working on a copy lets every other key of the invitation's arguments pass through unchanged,
    // while "summary" and "detail" overwrite any values already there.
    fnd::Json replyArgs = *args;
    // Sent as a string after clamping: 7 becomes "5" and -1 becomes "0".
    replyArgs["summary"] = std::to_string(std::clamp(score, 0, 5));
    replyArgs["detail"] = detail;
    return fnd::Json{{"ctrlType", "enquiry"}, {"ctrlArgs", std::move(replyArgs)}};
}

bool RobotMenuExt::isMenu(const fnd::Json& ext) { return path(ext, {"msgtype", "choice"}) != nullptr; }

std::string RobotMenuExt::shownText(const fnd::Json& ext) {
    const fnd::Json* choice = path(ext, {"msgtype", "choice"});
    if (!choice) return {};
    std::string text = textAt(*choice, "title");
    // A list that is not an array, and items that are not strings, are skipped. A missing title
    // still gives a leading "\n" before the first item.
    if (const fnd::Json* list = jsonMember(*choice, "list"); list && list->is_array())
        for (const auto& item : *list)
            if (item.is_string()) text += "\n" + item.get<std::string>();
    return text;
}

std::vector<RobotMenuExt::Item> RobotMenuExt::items(const fnd::Json& ext) {
    std::vector<Item> out;
    const fnd::Json* list = path(ext, {"msgtype", "choice", "list"});
    if (!list || !list->is_array()) return out;
    const std::string shown = shownText(ext);
    for (const auto& item : *list) {
        if (!item.is_string()) continue;
        const std::string text = item.get<std::string>();
        // Matches the first occurrence in the whole shown text, title included. With title "Pick
        // A" and item "A", the range points into the title, and duplicate items all get the same
        // range.
        out.push_back(Item{text, fnd::utf16RangeOf(shown, text)});
    }
    return out;
}

bool ServiceCardExt::isCard(const fnd::Json& ext) { return jsonMember(ext, "msgtype") != nullptr; }

ServiceCardExt::Card ServiceCardExt::card(const fnd::Json& ext) {
    Card card;
    const fnd::Json* fields = path(ext, {"msgtype", "order"});
    // An order wins over a tracking card. When neither exists, isOrder is false and the text
    // fields stay empty.
    card.isOrder = fields != nullptr;
    if (!fields) fields = path(ext, {"msgtype", "track"});
    if (fields) {
        card.title = textAt(*fields, "title");
        card.orderTitle = textAt(*fields, "order_title");
        card.desc = textAt(*fields, "desc");
        card.price = textAt(*fields, "price");
    }
    // Read from the top level of the ext, not from the order or track fields.
    card.imageName = textAt(ext, "imageName");
    // Only a plain name of the app's own pictures: nothing that reaches into folders.
    if (card.imageName.empty() || card.imageName.find('/') != std::string::npos || card.imageName.front() == '.')
        card.imageName = kFallbackImage;
    return card;
}

TextMessageKind textMessageKind(const kit::Message& message) {
    if (RobotMenuExt::isMenu(message.ext)) return TextMessageKind::RobotMenu;
    if (ServiceCardExt::isCard(message.ext)) return TextMessageKind::Card;
    if (RatingInvitationExt::isInvitation(message)) return TextMessageKind::RatingInvitation;
    return TextMessageKind::PlainText;
}

}  // namespace kvn
