#pragma once
// Installs the shell's own services behind the start-up hooks (ShellServices), the
// My-tab hint of the tab bar and the shell's real screens in the class registry.
// Called once by the app before the launch; tests of single pieces leave it out and
// install recorders instead.

namespace kvn {

void installShellServices();

}  // namespace kvn
