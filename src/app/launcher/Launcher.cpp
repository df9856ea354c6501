// korvena: the command line read and answered (--help, a bad option) at once; a run
// goes on in the app program beside this one, korvena-app, which takes this process's
// place with the same arguments. The app's libraries (Pango, Cairo, GLib, ICU and the
// rest: some fifty, loaded and linked in tens of milliseconds) load only then; this
// program links nothing but the C and C++ runtimes.

#include "app/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    int status = 0;
    if (!kvn::readCommandLine(argc, argv, status)) return status;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string app = ((error ? std::filesystem::path(argv[0]) : self).parent_path() / "korvena-app").string();
    // argv[0] stays as it was typed: the app names itself from it (the window's class).
    ::execv(app.c_str(), argv);
    std::fprintf(stderr, "korvena: cannot start %s: %s\n", app.c_str(), std::strerror(errno));
    return 1;
}
