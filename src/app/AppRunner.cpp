#include "app/AppRunner.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"
#include "shell/ShellWiring.h"
#include "shell/StandInScreens.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace kvn {

namespace {

// Loop time a tour gives each screen to settle (transitions, animations, the
// network's offline answers).
constexpr double kSettleSeconds = 2;

// The picture names of the main shell's tabs, in tab order.
constexpr const char* kTabPictureNames[] = {"home", "activities", "top-up", "wealth", "my"};

std::string pictureName(int number, const std::string& name) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    return prefix + name + ".png";
}

// Turns SIGINT and SIGTERM into a stop of the main loop. The signals are blocked in
// every thread (threads started later inherit the mask) and taken by one watcher.
class SignalWatcher {
public:
    SignalWatcher() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = std::thread([this] {
            int signal = 0;
            sigwait(&signals_, &signal);
            if (finishing_) return;
            interrupted_ = true;
            fnd::RunLoop::main().stop();
        });
    }
    ~SignalWatcher() {
        finishing_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
    bool interrupted() const { return interrupted_; }

private:
    sigset_t signals_{};
    std::thread thread_;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> interrupted_{false};
};

}  // namespace

std::string AppRunner::usage() {
    return "usage: korvena [--home DIR] [--config FILE] [--screen WxH] [--tour OUTDIR]\n"
           "  --home DIR      the app home (default: $KORVENA_HOME, else ~/.local/share/korvena)\n"
           "  --config FILE   the settings file (default: $KORVENA_CONFIG, else config/sandbox.json)\n"
           "  --screen WxH    the screen in points: 320x480, 320x568, 375x667 or 414x736\n"
           "  --tour OUTDIR   use the app as a person would, write a PNG of each screen into OUTDIR, then end\n";
}

std::optional<AppRunner::Options> AppRunner::parseArguments(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg != "--home" && arg != "--config" && arg != "--screen" && arg != "--tour") {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (arg == "--home") {
            options.home = value;
        } else if (arg == "--config") {
            options.config = value;
        } else if (arg == "--tour") {
            options.tour = value;
        } else {
            options.screen = ui::Screen::parseSize(value);
            if (!options.screen) {
                error = "--screen " + value + " is not a phone screen (320x480, 320x568, 375x667 or 414x736)";
                return std::nullopt;
            }
        }
    }
    return options;
}

std::optional<std::string> AppRunner::prepare(const Options& options) {
    if (options.home) {
        fnd::AppPaths::setHome(*options.home);
        if (!fnd::AppPaths::isDirectory(fnd::AppPaths::home()))
            return "the app home " + options.home->string() + " cannot be created";
    }
    auto& settings = fnd::Settings::shared();
    if (options.config) {
        if (auto error = settings.load(*options.config)) return *error;
    }
    if (auto missing = settings.require(AppDelegate::requiredSettings())) return *missing;
    if (options.screen)
        ui::Screen::setMainSize(*options.screen);
    installShellServices();
    registerStandInScreens();
    return std::nullopt;
}

std::shared_ptr<AppDelegate> AppRunner::launch(double timeout) {
    auto delegate = AppDelegate::create();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.simulateLaunch();
    auto& loop = fnd::RunLoop::main();
    if (!loop.runUntil([&] { return delegate->tsvBarController() != nullptr; }, timeout)) {
        fnd::AppLog::log("the first screen did not end; entering the main tab shell");
        delegate->enterBeginPage();
    }
    loop.runPending();
    return delegate;
}

std::optional<std::vector<std::filesystem::path>> AppRunner::runTour(const std::filesystem::path& outDir,
                                                                     std::string& error) {
    std::vector<std::filesystem::path> written;
    if (!fnd::AppPaths::createDirectories(outDir)) {
        error = "cannot create " + outDir.string();
        return std::nullopt;
    }
    auto& loop = fnd::RunLoop::main();
    int number = 0;
    auto snapshot = [&](const std::shared_ptr<ui::Window>& window, const std::string& name) {
        const auto path = outDir / pictureName(++number, name);
        if (!window || !ui::renderToFile(*window, path.string())) {
            error = "cannot write " + path.string();
            return false;
        }
        written.push_back(path);
        return true;
    };

    // The first launch: the first screen (while there is one), then the tab shell.
    auto delegate = AppDelegate::create();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.simulateLaunch();
    loop.advance(kSettleSeconds);
    if (!delegate->tsvBarController()) {
        if (!snapshot(delegate->window(), "first-screen")) return std::nullopt;
        if (!loop.runUntil([&] { return delegate->tsvBarController() != nullptr; }, 10)) {
            fnd::AppLog::log("tour: the first screen did not end; entering the main tab shell");
            delegate->enterBeginPage();
        }
    }

    // Each tab in turn, by a tap on its button.
    auto shell = delegate->tsvBarController();
    const auto& tabs = TSVRootViewController::tabSpecs(RootTypeMain);
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        auto bar = shell ? shell->tabBarView() : nullptr;
        auto button = bar ? bar->buttonAtIndex(static_cast<int>(index)) : nullptr;
        if (!button) {
            error = "the tab bar has no button " + std::to_string(index);
            return std::nullopt;
        }
        button->simulateTap();
        loop.advance(kSettleSeconds);
        const std::string name = index < std::size(kTabPictureNames) ? kTabPictureNames[index] : tabs[index].className;
        if (!snapshot(delegate->window(), name)) return std::nullopt;
    }
    application.simulateTerminate();
    return written;
}

void AppRunner::shutDown() {
    ui::Application::shared().reset();
    fnd::RunLoop::main().reset();
    ShellServices::reset();
}

int AppRunner::main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const auto options = parseArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "korvena: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    SignalWatcher signals;
    if (auto problem = prepare(*options)) {
        std::fprintf(stderr, "korvena: %s\n", problem->c_str());
        return 1;
    }

    int status = 0;
    if (options->tour) {
        // Timers and animations complete at once; the tour starts at the real date.
        fnd::Clock::useVirtual(fnd::Clock::now());
        const auto written = runTour(*options->tour, error);
        if (written) {
            std::printf("korvena: %zu pictures in %s\n", written->size(), options->tour->string().c_str());
        } else {
            std::fprintf(stderr, "korvena: tour failed: %s\n", error.c_str());
            status = 1;
        }
    } else {
        auto& application = ui::Application::shared();
        application.setDelegate(AppDelegate::create());
        application.simulateLaunch();
        fnd::RunLoop::main().run();
        application.simulateTerminate();
    }
    shutDown();
    return status;
}

}  // namespace kvn
