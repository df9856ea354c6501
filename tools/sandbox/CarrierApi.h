#pragma once
// The carrier's API server as the app sees it: POST bodies enciphered with the
// body cipher under the BodyKey, replies enciphered the same way, each reply an
// envelope whose "CODE" is "0000" on success and whose "MESSAGE" says what went
// wrong otherwise.
//
// A body that does not decipher, or does not read as a JSON object, gets "CODE"
// "9001"; a missing parameter "9002"; an unknown or expired token "1001"; an
// unknown subscriber "1002". A path the server does not know gets HTTP 404 with
// an enciphered envelope of "CODE" "0404". Thread-safe: the switches are atomic
// and the rest is read-only or locked in SandboxAccounts.

#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxReply.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace sandbox {

// What the version check answers.
enum class UpdateMode { None, Optional, Forced };

// What a page's layout request answers: its fixture, "CODE" "9999", "CODE" "0000"
// with an empty "actlist", or an empty body.
enum class LayoutReply { Fixture, Failure, EmptyList, EmptyBody };

class CarrierApi {
public:
    CarrierApi(std::string bodyKey, const SandboxFixtures& fixtures, SandboxAccounts& accounts);

    // True for the paths served here (without the query).
    static bool serves(const std::string& path);
    // The reply to a POST of `body` to `path`.
    SandboxReply handle(const std::string& path, const std::string& body) const;

    void setUpdateMode(UpdateMode mode) { updateMode_ = mode; }
    // Off: the launch advertisement list comes back empty.
    void setLaunchAdvertisement(bool on) { launchAdvertisement_ = on; }
    // The answer to layout requests for `page` from now on.
    void setLayoutReply(const std::string& page, LayoutReply reply);
    // While on, the real-name info or the top-up orders answer "CODE" "9999".
    void setUserInfoFails(bool on) { userInfoFails_ = on; }
    void setOrdersFail(bool on) { ordersFail_ = on; }

    // An envelope enciphered as the API's replies are; a failure envelope.
    SandboxReply reply(const fnd::Json& envelope, int status = 200) const;
    SandboxReply failure(const std::string& code, const std::string& message, int status = 200) const;
    const std::string& bodyKey() const { return bodyKey_; }

private:

    SandboxReply activityList(const fnd::Json& request) const;
    SandboxReply queryActivityList(const fnd::Json& request) const;
    SandboxReply updateInfo(const fnd::Json& request) const;
    SandboxReply refreshToken(const fnd::Json& request) const;
    SandboxReply superchargeInfo(const fnd::Json& request) const;
    SandboxReply userInfo(const fnd::Json& request) const;
    SandboxReply orderInfo(const fnd::Json& request) const;
    SandboxReply assets(const fnd::Json& request) const;
    SandboxReply webLogin(const fnd::Json& request) const;

    std::string bodyKey_;
    const SandboxFixtures& fixtures_;
    SandboxAccounts& accounts_;
    std::atomic<UpdateMode> updateMode_{UpdateMode::None};
    std::atomic<bool> launchAdvertisement_{true};
    std::atomic<bool> userInfoFails_{false};
    std::atomic<bool> ordersFail_{false};
    mutable std::mutex layoutMutex_;
    std::map<std::string, LayoutReply> layoutReplies_;

    // Enciphered layout replies of the fixture pages, one per variant: the page, whether
    // the token is known, and whether the list is emptied. An entry built from an
    // earlier load of the fixtures is never served.
    struct LayoutVariant {
        std::string page;
        bool loggedIn = false;
        bool emptyList = false;
        auto operator<=>(const LayoutVariant&) const = default;
    };
    struct CachedLayout {
        std::uint64_t generation = 0;
        SandboxReply reply;
    };
    mutable std::mutex layoutCacheMutex_;
    mutable std::map<LayoutVariant, CachedLayout> layoutCache_;
};

}  // namespace sandbox
