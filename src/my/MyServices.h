#pragma once
// Installs what the "my" part gives the rest of the app: its screens, registered by
// class name (the shell's tabs, the home tab's header and the personal pages open
// them by name). The app runner calls it at start-up.

namespace kvn {

// The my-part screens, by class name.
void registerMyScreens();
// The screens and the services the my part hands the shell.
void installMyServices();

}  // namespace kvn
