#pragma once
// Installs what the real-name part gives the rest of the app: the real-name status
// fetch behind the shell's become-active hook (ShellServices::getRealNameStatus).
// The app runner calls it at start-up; it also registers the real-name screens.

namespace kvn {

// The real-name screens, by class name (later openers create them by name).
void registerRealNameScreens();
// The screens and the status fetch.
void installRealNameServices();

}  // namespace kvn
