// korvena: the command line read and answered (--help, a bad option) at once; a run
// goes on in the app program beside this one, korvena-app, which takes this process's
// place with the same arguments. The app's libraries (Pango, Cairo, GLib, ICU and the
// rest: some fifty, loaded and linked in tens of milliseconds) load only then; this
// program links nothing but the C and C++ runtimes.

#include "app/CommandLine.h"
#include "app/launcher/AppProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int status = 0;
    if (!kvn::readCommandLine(argc, argv, status)) return status;
    const auto app = kvn::launcher::findAppProgram(argc > 0 ? argv[0] : nullptr, std::getenv("PATH"));
    if (app.path.empty()) {
        std::fprintf(stderr, "korvena: %s\n", app.problem.c_str());
        return 1;
    }
    // argv[0] stays as it was typed: the app names itself from it (the window's class).
    ::execv(app.path.c_str(), argv);
    std::fprintf(stderr, "korvena: cannot start %s: %s\n", app.path.c_str(), std::strerror(errno));
    return 1;
}
