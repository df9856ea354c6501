// A module whose load never ends, as one held by a stalled file system: it carries the
// engine's stamp (its file passes the check), and its constructor says so on the
// standard error, then waits for ever. The app tests put it beside a copy of the engine
// load probe, or of the app program, in the place of the window or the web module.
#include <unistd.h>

__attribute__((constructor)) static void neverLoads() {
    static const char kSaid[] = "never-loading module: its load has begun\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    for (;;) ::pause();
}
