#pragma once
// Every message the app receives passes through here: the push-notification
// service's remote notifications and in-app messages, and the chat service's remote
// notifications. PushManager
//
//   - stores each message of the push-notification service (PushPayload::isJpush) as
//     unread in the message store and announces it with "kMsgNotification";
//   - keeps the My-tab hint (the red dot on the My tab);
//   - routes a message the user opened to its target: the main tab shell, the message
//     centre, a web page (through single sign-on when it names a business code) or
//     the customer-service chat, and pushes the login page instead where login is
//     needed and missing;
//   - records whether the customer-service conversation is shown in the message
//     centre, and answers whether anything unread is waiting;
//   - keeps the marker of the intro pages and gives the push client's app key.
//
// Class-level operations only; they read the user defaults and the message store on
// every call. Flags are stored as "YES" / "NO" and read as booleans (absent: false).
//
// A message opened while the tab shell is not yet the window's root (the launch
// advertisement or the intro pages are showing) is kept and routed when
// AppDelegate::intoHome has put the shell in place (routePendingPush).
//
// Main thread only.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"

namespace kit {
class Conversation;
}

namespace kvn {


class PushManager {
public:
    // Broadcast of a new message: the object is a std::shared_ptr<NewInfomationModel>
    // (a stored message) or a std::shared_ptr<kit::Message> (a chat message).
    static constexpr const char* kMsgNotification = "kMsgNotification";

    // User-defaults keys.
    static constexpr const char* kMyVCNewIconKey = "myVCNewIcon";
    static constexpr const char* kOpenCustomerServiceKey = "kOpenCustomerService";
    static constexpr const char* kAppVersionKey = "kAppVersion_2.4.0";
    static constexpr const char* kUpdateMsgClearKey = "kUpdateMsgClearFMDBManager";

    // The back mode of a web page the routing presents.
    static constexpr const char* kPushMesStr = "mesStr";

    PushManager() = delete;

    // Stores the message, arms the hint and routes it. `applicationState` none
    // counts as active. Routing happens when `iosNew`, or when `show` and the
    // application is not active.
    static void pushApplication(std::optional<ui::ApplicationState> applicationState, const fnd::Json& payload,
                                const std::optional<std::string>& text, bool show, bool iosNew);
    // Stores one message of the push-notification service (nothing for any other):
    // reports the badge and the receipt to the push client when it has "aps", stores
    // it as unread with the current local time (NSDateFormatterCategory's default
    // form) and posts "kMsgNotification".
    static void insertNotificationData(const fnd::Json& payload, const std::optional<std::string>& text);
    // Posts "kMsgNotification" with `object` and no user info.
    static void postNotification(std::any object);
    static bool isJpush(const fnd::Json& payload);

    // The payload's values, unconverted; none when absent.
    static std::optional<fnd::Json> getBussCode(const fnd::Json& payload);
    static std::optional<fnd::Json> getJumpPage(const fnd::Json& payload);
    static std::optional<fnd::Json> getJumpUrl(const fnd::Json& payload);
    static std::optional<fnd::Json> getSSOCode(const fnd::Json& payload);
    static std::optional<fnd::Json> getJmsgId(const fnd::Json& payload);

    // Marks the stored message read ("0"); the state argument is not passed on.
    static void upDateWithState(const std::optional<std::string>& state, const std::optional<std::string>& msgId);
    static void deleteDataForMsgId(const std::optional<std::string>& msgId);
    // Empties the message store once per installation.
    static void fristUpdateMsgClearOldData();

    // True when `object` is a chat message (std::shared_ptr<kit::Message>).
    static bool isCustomerServiceModel(const std::any& object);
    // The customer-service conversation when the chat account is logged in by the time
    // the login call returns; none otherwise (a later login has no effect here).
    static std::shared_ptr<kit::Conversation> getCustomerConversation();
    // Anything unread: stored unread messages, plus the conversation's latest message
    // while the conversation is shown (a missing or empty conversation counts unread).
    static bool isShowMsgDot();
    static bool isShowCustomerService();
    // Stores `text` ("YES" / "NO") under "kOpenCustomerService".
    static void isUpdateShowCustomerService(const std::string& text);

    // The My-tab dot: armed and something unread.
    static bool isNewMyVCIconHint();
    // Arms the hint when `count` is above 0, then refreshes the tab shell's hint.
    static void updateNewMyVCMsgHint(long long count);
    // Disarms the hint, then refreshes the tab shell's hint.
    static void clearNewMyVCIconHint();

    // Whether the running short version's intro pages were seen.
    static bool isNewAppVersion();
    static void saveAppNewVersion();
    // The push client's app key for the running bundle identifier: the setting
    // "PushAppKey.<bundle identifier>"; "" when there is none.
    static std::string getJpushKey();

    // --- messages opened before the tab shell is in place ---
    // Routes the kept message, if any, now that the shell is the window's root
    // (AppDelegate::intoHome calls it last). Keeps it when the shell is not in place.
    static void routePendingPush();
    static bool hasPendingPush();
    // Forgets the kept message (between tests).
    static void clearPendingPush();

private:
    static void route(const fnd::Json& payload);
    static bool isShellInPlace();
    static void presentOnRoot(const std::shared_ptr<ui::ViewController>& screen);
    static void pushLoginPage();
    static void refreshHint();
    static void setFlag(const char* key, const std::string& text);
};

}  // namespace kvn
