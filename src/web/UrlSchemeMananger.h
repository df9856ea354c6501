#pragma once
// The handler of signed app-call links in the addresses pages navigate to. It
// starts empty: the app-call links fill it in. The web page screen hands it
// every address its carrier pages navigate to.

#include <optional>
#include <string>

namespace kvn {

class UrlSchemeMananger {
public:
    static UrlSchemeMananger& shareInstance();
    // The address to look at next.
    void urlString(const std::string& url) { urlString_ = url; }
    const std::optional<std::string>& currentUrl() const { return urlString_; }
    // Acts on the address when it is an authentic app-call link.
    void manageBusiness();

private:
    UrlSchemeMananger() = default;
    std::optional<std::string> urlString_;
};

}  // namespace kvn
