#pragma once
// The app runner behind main(): reads the options, sets up the home, the settings
// and the screen, makes AppDelegate the application's delegate and runs the
// application, either on the real clock until SIGINT or SIGTERM, or as a tour.
//
//   korvena [--home DIR] [--config FILE] [--screen WxH] [--scale N] [--tour OUTDIR] [--no-window]
//
// Without --tour, on a desktop (DISPLAY or WAYLAND_DISPLAY), the app opens in a
// window there at N pixels a point (by default the largest that fits) and ends when
// the window is closed; without a display it runs off-screen until it is stopped.
//
// The tour drives the app as a person would on the virtual clock, a PNG of the
// window for each screen it reaches written into OUTDIR, then the app ends with
// status 0:
//   1. the first launch: the intro pages swiped through one by one and past the
//      last (or, in a home that has seen them, the launch advertisement), each tab
//      of the main shell selected in turn by tapping the tab bar, then the home,
//      top-up-programme and wealth tabs signed out, screenful by screenful;
//   2. a second launch in the same home: the launch advertisement with its picture
//      and "跳过", then the main tab shell once the countdown has run out;
//   3. the user signs in on the web login page (the whole login record, the login
//      notice, the account's layouts downloaded again): the layout gallery shows the
//      six pages ("home", "superrecharge", "wealth", "mywealth", "my", "mysign")
//      through the layout cells, one picture per screenful ("layouts-home-1", ...);
//   4. signed in: the home tab, its number entry, a picked contact, a tile and the
//      sub-number entry; the sub-number personal centre and its power-off alert; the
//      number activation from its tile to the real-name result page; the top-up
//      programme and wealth tabs with the member's figures, the my-wealth page, the
//      wallet and the daily sign-in;
//   5. the app opened again with the stored login: the chat logs in and its greeting
//      arrives;
//   6. a push that opens the message page, one that opens the message centre, and
//      the customer-service chat from the centre's row;
//   7. a recharge order paid in the cashier with WeChat Pay, the recharge page paying
//      through its own button and its share menu, the partner tab on one of its
//      pages, "我的订单" and the order chooser;
//   8. a subscriber awaiting certification certifies from a carrier page: the
//      ID-card camera, the liveness check, the result page and its safety level page;
//   9. the ID-photo page from its home tile: the document camera, the album with its
//      crop step, the city, and its "忘记密码" resetting a password;
//  10. the signed-in My tab with the VPN on, the personal centre, the settings, a
//      feedback, and the logout onto the login page.
// Replies of the carrier's servers arrive on real time; the tour waits for them.
// Without a server the app takes its offline paths and the tour shows those.

#include "app/CommandLine.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

namespace kvn {

class AppDelegate;

class AppRunner {
public:
    // The command line's options (app/CommandLine.h).
    using Options = AppOptions;

    // Sets the app home, loads the settings file and the screen size, checks that every
    // setting the launch needs is there, and registers the screens made by name.
    // The error, when something is wrong.
    static std::optional<std::string> prepare(const Options& options);

    // The real-name result page's way back to the web page below it: when `screen` is a
    // web page screen and `url` lies on the bridge's allow-list, that page's address
    // becomes `url` and the answer is true; otherwise nothing changes.
    static bool returnToWebPage(ui::ViewController& screen, const std::string& url);

    // Makes a new AppDelegate the shared application's delegate and launches it, as a
    // person opening the app does. An application that has already launched is
    // terminated and started afresh first (a relaunch in the same home). Nothing is
    // waited for: the first screen is in the window.
    static std::shared_ptr<AppDelegate> start();

    // start(); then runs the main loop until the main tab shell is in the window (at
    // most `timeout` seconds of loop time; a first screen that has not ended by then
    // is ended).
    static std::shared_ptr<AppDelegate> launch(double timeout = 10);

    // The user taps a remote notification while the app runs: the application
    // resigns active, receives `userInfo` while inactive, then becomes active again.
    static void openRemoteNotification(const fnd::Json& userInfo);

    // Where a tour's pictures show web pages: for each picture's file name, the
    // frames (window points) of the web pages in sight when it was taken.
    using TourWebPages = std::map<std::string, std::vector<ui::Rect>>;

    // The tour into `outDir` (created when missing). The files written, in order
    // ("01-intro-1.png", ...); none with `error` set when a picture could not be
    // written or a screen the tour needs was not reached. Before each picture the
    // tour waits (a bounded real time) for the replies and page loads under way.
    static std::optional<std::vector<std::filesystem::path>> runTour(const std::filesystem::path& outDir,
                                                                     std::string& error,
                                                                     TourWebPages* webPages = nullptr);

    // Waits (briefly) for the cached replies to reach their files, then drops the
    // delegate, the loop's work and the service hooks (end of a run, between benchmark
    // rounds).
    static void shutDown();

    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (the threads it starts
    // inherit the block) and routes each one that lands on a thread not blocking it
    // to the program's stop. main() calls it before anything else of the program runs.
    static void blockStopSignals();

    // The whole program: the exit status.
    static int main(int argc, char** argv);

private:
    // The program's run, up to its exit.
    static int run(int argc, char** argv);
};

}  // namespace kvn
