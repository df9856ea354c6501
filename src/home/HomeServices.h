#pragma once
// Installs the activity layouts behind the shell's start-up hooks (the download of
// the five pages, the foreground reload flags) and registers the layout cell
// classes in ui::ClassRegistry under the names the dispatcher asks for. Called
// once by the app beside installShellServices(); tests of single cells call
// registerLayoutCells() alone.

namespace kvn {

void registerLayoutCells();
// The home module's screens ("KVNNewHomeViewController", "TSVHomeViewController") in ui::ClassRegistry.
void registerHomeScreens();
void installHomeServices();

}  // namespace kvn
