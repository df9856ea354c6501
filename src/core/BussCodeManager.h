#pragma once
// Single-sign-on addresses of the carrier's web pages. Each address carries the stored
// login number, password and token, and either a business code (the server maps it to
// a page) or the address of the page to continue to.
//
// Every inserted value is percent-escaped, so a password holding "&" or "#", or a code
// that arrives as data, cannot split the query or add parameters; a missing value reads
// "(null)" (the server then turns the login down). The host is the "ServerBase" setting.
//
// Class-level operations only; every call reads the login record again. Callers test the
// login state first and open the login page instead when the user is logged out.

#include <optional>
#include <string>

namespace kvn {

class BussCodeManager {
public:
    // host + "/app/logonin/loginJVR?loginName=…&pwd=…&bussCode=…&token=…"
    static std::string getBussCodeUrlWith(const std::optional<std::string>& bussCode);
    // host + "/app/logonin/loginJVRSSO?loginName=…&pwd=…&token=…&backurl=…"
    static std::string getNewBussCodeUrlWith(const std::optional<std::string>& targetUrl);

    // getBussCodeUrlWith of the pages' business codes.
    static std::string getHomePartner();        // "0101"
    static std::string getPartnerEntrance();    // "0102"
    static std::string getPavLune();            // "0201"
    static std::string getTabBarLiCaiCode();    // "0202"
    static std::string getRevenueTodayCode();   // "0203"
    static std::string getMyOstreloCode();      // "0204"
    static std::string getVelmoroCode();        // "0205"
    static std::string getNuVelleCude();        // "0206"
    static std::string getTongxinCode();        // "0207"
    static std::string getKaQuan();             // "0208"
    static std::string getSkelvorZhuanQu();     // "0209"
    static std::string getXHXHCode();           // "0301"
    static std::string getXHGRZXCode();         // "0302"
    static std::string getNullBalanceCode();    // "0601"
    static std::string getWuvoCode();           // "0801"
    static std::string getHdsqCode();           // "0901"
    static std::string getRimozaShangCheng();   // "1001"
    static std::string getMyYueGong();          // "1002"
    static std::string getMyHuanKuan();         // "1003"
    static std::string getCreditLimit();        // "1004"
};

}  // namespace kvn
