#pragma once
// The application delegate's two small server conversations:
//
// - the version check asks the carrier's API server whether a newer version exists
//   and, when there is one, shows the optional update alert (at most once every three
//   days per offered version) or the forced one; both lead to the app's store page.
//   It uses a connection of its own with a 10-second time-out, not the request layer.
// - the token refresh asks the server to extend the stored login token. When the
//   deciphered reply says "CODE" "0000" it stores the day ("time") and the login
//   number ("num") captured when the request was sent; the foreground handler uses
//   them to run its work at most once a day. A refused refresh stores nothing, so an
//   expired token does not stop the next return's refresh, version check and layouts.
//
// One instance lives for the whole run (shared()); it is the update alerts' delegate.
// Everything runs on the main thread.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <optional>
#include <string>

namespace kvn {

class VersionChecker : public ui::AlertViewDelegate, public std::enable_shared_from_this<VersionChecker> {
public:
    // User-defaults keys.
    static constexpr const char* kThrottleKey = "update.version.key";
    static constexpr const char* kRefreshDayKey = "time";
    static constexpr const char* kRefreshNumberKey = "num";
    // The setting holding the address of the app's store page.
    static constexpr const char* kAppStoreUrlSetting = "AppStoreUrl";
    // Paths on the carrier's API host (the "ServerBase" setting).
    static constexpr const char* kUpdateInfoPath = "/app/updateinfo/updateinfoquery";
    static constexpr const char* kRefreshTokenPath = "/app/logonin/refreshTokenJVR?";
    // The version check's own time-out, in seconds.
    static constexpr double kVersionCheckTimeout = 10;
    // The platform code sent as "os".
    static constexpr int kPlatformCode = 3;
    // Alert tags.
    static constexpr int kOptionalAlertTag = 60001;
    static constexpr int kForcedAlertTag = 60002;

    static std::shared_ptr<VersionChecker> shared();

    // Sends the version check and returns; the reply is handled on the main run loop.
    void checkVersion();
    // Handles the reply's "data" member (none when absent or not an object): stores
    // the new-version flag and shows the optional or the forced alert.
    void updateToNewVersion(const std::optional<fnd::Json>& data);
    // The optional alert's throttle: true when no alert for `version` was recorded, or
    // when more than two whole days have passed since the latest one.
    bool needToCheckVersion(const std::string& version) const;
    // Now, "yyyy-MM-dd HH:mm:ss" in the default time zone.
    static std::string getNowTimeString();
    // Opens the app's store page.
    void updateVersion();
    // Sends the token refresh when a token is stored.
    void refreshToken();

    // The update alerts' buttons.
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    void handleRefreshReply(const fnd::Bytes& reply);

    // Captured when the latest refresh request was sent; stored when a refresh succeeds.
    std::string refreshDay_;
    std::optional<std::string> refreshNumber_;
};

}  // namespace kvn
