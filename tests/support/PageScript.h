#pragma once
// Runs a script in the page a web view shows, on the test's virtual clock.

#include <optional>
#include <string>

#include "platform/ui/WebView.h"
#include "support/VirtualClock.h"

namespace kvntest {

// The script's result as text; none when the page gave none within 30 seconds.
inline std::optional<std::string> evaluateInPage(ui::WebView& view, const std::string& script) {
    bool done = false;
    std::optional<std::string> result;
    view.evaluateJavaScript(script, [&](const std::optional<std::string>& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(VirtualClock::runUntil([&] { return done; }, 30)) << "the page's answer to " << script;
    return result;
}

}  // namespace kvntest
