/*
 * Turns the program's arguments into AppOptions and prints the usage text. parseAppArguments reads
 * the arguments once: it takes the two flags on their own, takes each of the five valued options
 * with the argument after it, and stops at the first problem with a message. readCommandLine wraps
 * it for main(). It prints an error and the usage to stderr with status 2, or the usage to stdout
 * with status 0 for help.
 */
#include "app/CommandLine.h"

#include "platform/ui/PhoneScreenSize.h"

#include <cstdio>
#include <cstdlib>

namespace kvn {

std::string appUsage() {
    return "usage: korvena [--home DIR] [--config FILE] [--screen WxH] [--scale N] [--tour OUTDIR] [--no-window]\n"
           "  --home DIR      the app home (default: $KORVENA_HOME, else $XDG_DATA_HOME/korvena,\n"
           "                  else ~/.local/share/korvena)\n"
           "  --config FILE   the settings file (default: $KORVENA_CONFIG, else config/sandbox.json)\n"
           "  --screen WxH    the screen in points: 320x480, 320x568, 375x667 or 414x736\n"
           "  --scale N       pixels a point in the desktop window (0.5 to 4; default: the largest that fits)\n"
           "  --tour OUTDIR   use the app as a person would, write a PNG of each screen into OUTDIR, then end\n"
           "  --no-window     run without a window until stopped (SIGINT or SIGTERM), for tests and benchmarks\n";
}

std::optional<AppOptions> parseAppArguments(const std::vector<std::string>& args, std::string& error) {
    AppOptions options;
    // A repeated option overwrites its earlier value. -h anywhere sets help, but the later
    // arguments are still checked, so an error after it wins over help.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--no-window") {
            options.noWindow = true;
            continue;
        }
        if (arg != "--home" && arg != "--config" && arg != "--screen" && arg != "--scale" && arg != "--tour") {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        // An empty next argument counts as missing, so --home "" is rejected with "needs a value".
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        // The pre-increment uses up the value, so the loop does not read it again as an option.
        const std::string& value = args[++i];
        if (arg == "--home") {
            options.home = value;
        } else if (arg == "--config") {
            options.config = value;
        } else if (arg == "--tour") {
            options.tour = value;
        } else if (arg == "--scale") {
            char* end = nullptr;
            const double scale = std::strtod(value.c_str(), &end);
            // Rejects text without digits, trailing characters and values out of range; the
            // negated range test also rejects NaN. "2" and "0.5" pass; "2x", "abc" and "5" do not.
            if (end == value.c_str() || *end != '\0' || !(scale >= 0.5 && scale <= 4)) {
                error = "--scale " + value + " is not a number from 0.5 to 4";
                return std::nullopt;
            }
            options.scale = scale;
        } else {
            // Any text the phone-size parser does not accept becomes an error naming the four
            // allowed sizes.
            options.screen = ui::parsePhoneScreenSize(value);
            if (!options.screen) {
                error = "--screen " + value + " is not a phone screen (320x480, 320x568, 375x667 or 414x736)";
                return std::nullopt;
            }
        }
    }
    return options;
}

std::optional<AppOptions> readCommandLine(int argc, char** argv, int& status) {
    // Skips argv[0], the program name, when there is one; with argc 0 the vector is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    auto options = parseAppArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "korvena: %s\n%s", error.c_str(), appUsage().c_str());
        status = 2;
        return std::nullopt;
    }
    if (options->help) {
        std::fputs(appUsage().c_str(), stdout);
        status = 0;
        return std::nullopt;
    }
    return options;
}

}  // namespace kvn
