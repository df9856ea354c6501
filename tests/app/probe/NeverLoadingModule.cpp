// A window module whose load never ends, as one held by a stalled file system: it
// carries the engine's stamp (its file passes the check), and its constructor waits for
// ever. The app tests put it beside a copy of the engine load probe.
#include <unistd.h>

__attribute__((constructor)) static void neverLoads() {
    for (;;) ::pause();
}
