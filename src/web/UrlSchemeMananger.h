#pragma once
// Signed app-call links: a carrier page makes the app dial a number, install a
// network-settings profile, help activate a SIM card or enter the sub-number
// mode by navigating to an address under the app-call prefix (setting
// "AppCallLinkPrefix") whose query names a business, a method and the action's
// values, signed with a digest of the business, the time stamp and a secret
// text built from three pieces ("AppCallLinkPiece1" to "AppCallLinkPiece3",
// shared with the signing service, never logged). The web page screens hand it
// their pages' navigations; the load goes on whatever the link did, and nothing
// is reported back.
//
// The digest covers only the business and the time stamp, so a link counts only
// when the address starts with the prefix, the top frame of a page of an allowed
// origin navigated to it itself, and it was signed at most "AppCallLinkMaxAge"
// seconds ago (600 by default; a time stamp after now is refused). A number is
// dialled only after the user confirms it.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ui {
struct WebNavigationAction;
}

namespace kvn {

class UrlSchemeMananger {
public:
    static UrlSchemeMananger& shareInstance();

    // The address to look at next. None or "" stores "" and empties the parameters;
    // another address leaves the parameters of the last parse until the next one.
    void urlString(const std::optional<std::string>& url);
    const std::string& urlString() const { return urlString_; }
    // The query parameters of the last parsed link.
    const std::map<std::string, std::string>& urlParamDic() const { return urlParamDic_; }

    // Runs the link in urlString() when it is a recognised, authentic and current app-call link.
    void manageBusiness();
    // A page's navigation: when the top frame of a page (`topDocument`) of an allowed
    // origin started it, takes its address as urlString() and runs manageBusiness().
    // True when the address was a recognised, authentic and current link.
    bool manageNavigation(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument);

    // Whether urlString() starts with the prefix and holds a link's "value",
    // "business" and "timestamp"; parses it on the way.
    bool isUrlSchemeBusiness();
    // Reads the parameters after the prefix and the one character that follows it.
    void initUrlParamDic();
    // Whether "value" is the link's digest.
    bool authenticationPassed() const;
    // Whether "timestamp" (seconds since 1970; milliseconds when it has 13 digits or
    // more) lies no more than the setting's age before now, and not after it.
    bool isCurrent() const;
    // "business", "" when missing.
    std::string getBusinessString() const;
    // A recognised, authentic and current link of business "xiaohao".
    bool isXiaoHaoBusiness();
    // Sets the sub-number flag and saves the relay number as a contact.
    void saveXiaoHaoToContact();
    // Cuts the tab shell's stack to its first screen, unanimated.
    static void popToTSVRootViewController();

    // Base64 of the upper-case MD5 of business + timestamp + the secret text, with
    // the first 16-character piece appended before encoding.
    static std::string digest(const std::string& business, const std::string& timestamp);

    // Where a relay contact goes (name, phone): the address-book facade's
    // creatItemWithName unless a test installs another.
    using ContactSaver = std::function<void(const std::string& name, const std::string& phone)>;
    static void setContactSaver(ContactSaver saver);

    // The contact name when the link gives none.
    static constexpr const char* kDefaultContactName = "Korvena小号君";

private:
    UrlSchemeMananger() = default;
    std::string parameter(const std::string& key) const;
    void runDeviceAction();
    void enterSubNumberMode();

    std::string urlString_;
    std::map<std::string, std::string> urlParamDic_;
};

}  // namespace kvn
