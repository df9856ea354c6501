#pragma once
// The carrier's web pages as the sandbox serves them: the page files of
// tools/sandbox/pages ("/app/xq/html/login.html", the forum pages, the bridge
// check page, the membership pages under "/wap/", the finance pages under
// "/groupApp/" with the partner page, and the partners' order lists under
// "/kvnrz/" and "/m/"), and the single-sign-on entries: "loginJVR" checks the stored
// login and sends the browser on to the business code's page, "loginJVRSSO" to
// the page address it was given, when that is a sandbox page, with a session
// cookie for the login (kSessionCookie) that the sub-number pages read, and the
// membership host's "/sso/ssoPostRedirect.do" on to its "pageUrl", when that is
// one of the sandbox's membership pages. The carrier pages the layouts, headers
// and tiles link to that have no file of their own are listed with their titles in
// pages/carrier-pages.json and drawn from pages/carrier-page.html.
//
//   GET /sandbox/app-call-link?business=B&method=M&...   an app-call link signed as the
//       carrier's signing service signs it: the prefix, "?", the parameters given (values
//       as they came), "timestamp" and the digest "value" (text/plain)

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "sandbox/SandboxReply.h"

namespace sandbox {

class SandboxAccounts;

class SandboxPages {
public:
    // The app-call links' prefix and the three pieces of their authenticity text.
    struct LinkKeys {
        std::string prefix;
        std::string piece1;
        std::string piece2;
        std::string piece3;
    };

    // The cookie of the session the single-sign-on entry opens.
    static constexpr const char* kSessionCookie = "KVNSSO";

    SandboxPages(std::filesystem::path pagesDir, SandboxAccounts& accounts, LinkKeys linkKeys = {});

    // The digest "value" of a link of `business` signed at `timestamp`.
    static std::string linkDigest(const LinkKeys& keys, const std::string& business, const std::string& timestamp);

    // The reply for a GET of `path` with its query parameters; none when the path
    // is not one of the pages. `base` is the sandbox's own "http://127.0.0.1:port".
    // A redirect has status 302 and its target in `location`. `query` is the raw query text.
    std::optional<SandboxReply> get(const std::string& path, const std::multimap<std::string, std::string>& params,
                                    const std::string& base, std::string& location,
                                    const std::string& query = {}) const;

private:
    bool signedIn(const std::multimap<std::string, std::string>& params) const;
    SandboxReply appCallLink(const std::string& query) const;
    std::optional<SandboxReply> titledPage(const std::string& path) const;

    std::filesystem::path dir_;
    SandboxAccounts& accounts_;
    LinkKeys linkKeys_;
    std::map<std::string, std::string> titles_;  // path -> title of the pages drawn from the template
    std::string template_;
};

}  // namespace sandbox
