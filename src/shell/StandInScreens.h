#pragma once
// Plain screens under the class names of screens that later parts of the app
// provide (the tab screens, the web page, the message centre, the chat). Each
// is a MySuperViewController that draws the red bar with a title (and a back
// button unless it is a tab of the main shell); registering the real screen
// under the same name replaces it.

#include <optional>
#include <string>
#include <vector>

#include "shell/MySuperViewController.h"

namespace kvn {

// The stand-in web page screen ("IndexViewController"): its bar shows the fixed
// title when one is given (else "网页") and its body the address it was opened
// with, so a person (and a test) sees which page a tap would load.
class StandInWebPage : public MySuperViewController {
public:
    static constexpr const char* kDefaultTitle = "网页";

    void open(std::string urlHome, std::optional<std::string> mesStr, std::optional<std::string> STitle);
    const std::string& urlHome() const { return urlHome_; }
    const std::optional<std::string>& mesStr() const { return mesStr_; }
    const std::optional<std::string>& STitle() const { return STitle_; }

    void viewDidLoad() override;

private:
    std::string urlHome_;
    std::optional<std::string> mesStr_;
    std::optional<std::string> STitle_;
};

// Registers every stand-in whose class name has no registration yet.
void registerStandInScreens();

// The class names covered by stand-ins, with their titles.
struct StandInScreen {
    std::string className;
    std::string title;
};
const std::vector<StandInScreen>& standInScreens();

}  // namespace kvn
