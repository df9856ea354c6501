#pragma once
// Runs a script in the page a web view shows, on the test's virtual clock, and waits
// for what the page's own scripts bring about.

#include <functional>
#include <optional>
#include <source_location>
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

// What the page's own scripts bring about (a load, a navigation, a bridge call) after a
// click or a script of the test's: waited for as work under way in the engine's process,
// so virtual time cannot run out while a loaded machine runs them; only the hang guard
// ends a wait that nothing answers.
inline bool untilThePageActs(const std::function<bool()>& done, double seconds = 30,
                             const std::source_location& where = std::source_location::current()) {
    fnd::PendingWork pageAtWork;
    return VirtualClock::runUntil(done, seconds, where);
}

}  // namespace kvntest
