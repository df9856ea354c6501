#pragma once
// The one alert the core services raise themselves (a pay order whose signature does
// not match). Core sits below the screens, so it only calls this hook; the app shell
// sets it to show an alert view with a single button. Until then nothing is shown.

#include <functional>
#include <string>

namespace kvn {

class AlertHook {
public:
    using Handler = std::function<void(const std::string& title, const std::string& message,
                                       const std::string& button)>;

    // Replaces the handler; an empty one goes back to showing nothing.
    static void set(Handler handler);
    static void show(const std::string& title, const std::string& message, const std::string& button);
};

}  // namespace kvn
