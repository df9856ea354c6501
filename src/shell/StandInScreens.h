#pragma once
// Plain screens under the class names of screens that later parts of the app
// provide (the tab screens, the web page, the message centre, the chat). Each
// is a MySuperViewController that draws the red bar with a title (and a back
// button unless it is a tab of the main shell); registering the real screen
// under the same name replaces it.

#include <string>
#include <vector>

namespace kvn {

// Registers every stand-in whose class name has no registration yet.
void registerStandInScreens();

// The class names covered by stand-ins, with their titles.
struct StandInScreen {
    std::string className;
    std::string title;
};
const std::vector<StandInScreen>& standInScreens();

}  // namespace kvn
