#pragma once
// The program's command line:
//
//   korvena [--home DIR] [--config FILE] [--screen WxH] [--scale N] [--tour OUTDIR] [--no-window]
//
// Read twice: by the launcher (korvena), which answers --help and a bad command line
// itself, before any of the app's libraries load, and by the app it then runs in its
// place (korvena-app, see AppRunner). This part links nothing but the standard library.

#include "platform/ui/Geometry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

struct AppOptions {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> config;
    std::optional<ui::Size> screen;
    std::optional<double> scale;
    std::optional<std::filesystem::path> tour;
    bool noWindow = false;   // runs without a window until stopped (tests, benchmarks)
    bool help = false;
};

// The options of `args` (without the program name); none with `error` set when an
// option is unknown, lacks its value or has a bad one.
std::optional<AppOptions> parseAppArguments(const std::vector<std::string>& args, std::string& error);
std::string appUsage();

// The options of main()'s arguments, when the program is to run. None when it is to end
// at once, with `status` its exit status: 0 after the usage was printed for --help, 2
// after a bad command line's error and the usage.
std::optional<AppOptions> readCommandLine(int argc, char** argv, int& status);

}  // namespace kvn
