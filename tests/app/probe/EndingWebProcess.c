// Preloaded into the app and every process it starts: the engine's web process ends as
// it starts, before it has told the app its process id, as one does whose sandbox cannot
// be set up (in a container, or where user namespaces are restricted). Other processes
// run on. (It ends without a core: a test makes it end on every start.)
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

__attribute__((constructor)) static void endTheWebProcess(void) {
    if (strcmp(program_invocation_short_name, "WebKitWebProcess") != 0) return;
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    abort();
}
