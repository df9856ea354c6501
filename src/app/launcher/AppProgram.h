#pragma once
// Where the launcher finds the app program it runs in its place: korvena-app, in the
// folder of the launcher's own file. That file is what the system says it is
// (/proc/self/exe); where the system says nothing (no /proc, a sandbox), the name the
// launcher was started by, looked up in PATH as the shell did when it has no slash.
// The path found is always absolute, and never the launcher itself. The standard
// library alone: the launcher links nothing else.

#include <string>

namespace kvn::launcher {

struct AppProgram {
    std::string path;      // absolute; empty when there is none to run
    std::string problem;   // why there is none, one line
};

// The app program for a launcher started as `argv0` (null or empty when it was given no
// name) with `searchPath` the PATH it was started with (null when unset). `selfLink` is
// the link to the running program's own file.
AppProgram findAppProgram(const char* argv0, const char* searchPath, const std::string& selfLink = "/proc/self/exe");

}  // namespace kvn::launcher
