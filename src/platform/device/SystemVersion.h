#pragma once
// The version of the phone system the app believes it runs on: the setting
// "SystemVersion" (default "10.3"). Screens that pick between an older and a newer
// platform component (the contact pickers) read it here and nowhere else.

#include <string>

namespace device {

class SystemVersion {
public:
    static constexpr const char* kDefault = "10.3";
    // The text of the setting; the default when it is missing or not a text.
    static std::string text();
    // The text read as a floating-point number (its leading number; "abc" is 0).
    static double floatValue();
};

}  // namespace device
