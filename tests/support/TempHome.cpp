#include "support/TempHome.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvntest {

namespace fs = std::filesystem;

TempHome::TempHome() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "korvena-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Going on would run the test in the user's real home.
        std::fprintf(stderr, "cannot make a temporary app home under %s\n", base.c_str());
        std::abort();
    }
    path_ = pattern;
    fnd::AppPaths::setHome(path_);
    fnd::UserDefaults::standard().reloadFromDisk();
}

TempHome::~TempHome() {
    // No write of the defaults may still be on its way into the home being removed.
    fnd::UserDefaults::standard().synchronize();
    fnd::AppPaths::setHome({});
    if (!path_.empty()) fnd::AppPaths::removeItem(path_);
}

}  // namespace kvntest
