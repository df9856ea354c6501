#pragma once
// Installs what the real-name part gives the rest of the app: the real-name status
// fetch behind the shell's become-active hook (ShellServices::getRealNameStatus).
// The app runner calls it at start-up.

namespace kvn {

void installRealNameServices();

}  // namespace kvn
