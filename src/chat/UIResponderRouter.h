#pragma once
// Named events that climb the responder chain from a chat row's bubble to the chat
// screen: each responder that does not take an event hands it to the next one.

#include "platform/ui/Responder.h"

#include <any>
#include <map>
#include <string>

namespace kvn {

// The event's dictionary: "message" (std::shared_ptr<MessageModel>), "url" and "text"
// (std::string), "kShouldResendCell" (std::shared_ptr<EMChatViewCell>).
using RouterUserInfo = std::map<std::string, std::any>;

// A view or screen that takes router events instead of passing them on.
class RouterEventResponder {
public:
    virtual ~RouterEventResponder() = default;
    virtual void routerEventWithName(const std::string& eventName, const RouterUserInfo& userInfo) = 0;
};

class UIResponderRouter {
public:
    // Hands the event to `from` when it takes events, else along the chain until one does.
    static void routerEventWithName(const ui::Responder& from, const std::string& eventName,
                                    const RouterUserInfo& userInfo);
};

inline constexpr const char* kRouterEventTextURLTapEventName = "kRouterEventTextURLTapEventName";
inline constexpr const char* kRouterEventMenuTapEventName = "kRouterEventMenuTapEventName";
inline constexpr const char* kRouterEventImageBubbleTapEventName = "kRouterEventImageBubbleTapEventName";
inline constexpr const char* kRouterEventSatisfactionBubbleTapEventName = "kRouterEventSatisfactionBubbleTapEventName";
inline constexpr const char* kResendButtonTapEventName = "kResendButtonTapEventName";
inline constexpr const char* kRouterEventChatHeadImageTapEventName = "kRouterEventChatHeadImageTapEventName";
inline constexpr const char* kRouterEventChatCellBubbleTapEventName = "kRouterEventChatCellBubbleTapEventName";
inline constexpr const char* kShouldResendCell = "kShouldResendCell";

}  // namespace kvn
