#pragma once
// The launch advertisement: the first screen of every launch once the running
// version's intro pages were seen. It shows the local launch picture for the
// screen size at once, asks the carrier's API for the current launch
// advertisement (acttype "6") and, when there is one, lays its picture over the
// launch picture with a "跳过" button. Three one-second ticks after the reply
// arrived (or at once on "跳过") the main tab shell follows. A tap on a tappable
// picture stops the countdown and opens the advertised page; leaving that page
// enters the shell. No advertisement, a failed request or an unreadable reply
// enter the shell at once.
//
// The screen draws no navigation bar and is not a MySuperViewController. The
// shell and the web page screen are reached through RoutingServices
// (enterBeginPage, makeWebPage).

#include "platform/foundation/Json.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
}  // namespace ui

namespace kvn {

class PTLADViewController : public ui::ViewController {
public:
    // The path of the advertisement request on the carrier's API host.
    static constexpr const char* kActivityListPath = "/app/activity/activitylist";
    // The back mode the web page screen is given: leaving it enters the shell.
    static constexpr const char* kWebPageBackMode = "ADPUSH";
    static constexpr int kCountdownSeconds = 3;

    static std::shared_ptr<PTLADViewController> create();
    PTLADViewController() = default;
    ~PTLADViewController() override;

    // --- state ---
    // The full-screen view holding the launch picture, the advertisement picture
    // and the skip button; none before the view loads or after the skip.
    const std::shared_ptr<ui::ImageView>& ADView() const { return adView_; }
    // The advertisement picture view; none until an advertisement arrived.
    const std::shared_ptr<ui::ImageView>& adImageView() const { return adImageView_; }
    // The advertisement item shown.
    const std::optional<fnd::Json>& adData() const { return adData_; }
    // The skip button; none until an advertisement arrived.
    const std::shared_ptr<ui::Button>& timerBtn() const { return timerBtn_; }
    // The countdown timer while it runs (the run loop keeps it alive).
    std::shared_ptr<fnd::Timer> ADTimer() const { return adTimer_.lock(); }
    int secondsCountDown() const { return secondsCountDown_; }
    // The target address, set only for a tappable picture.
    const std::optional<std::string>& acturl() const { return acturl_; }

    // Sends the advertisement request; the reply shows the picture or enters the shell.
    void getadimageFromNet();
    // A tap on the picture: opens the advertised page when there is a target address.
    void imageTapCliked(ui::GestureRecognizer& recognizer);
    // Skip: removes the advertisement, stops the countdown and enters the shell.
    void theButtonClick();
    // One countdown tick; the last one skips.
    void removeADView();
    // The main tab shell: RoutingServices' enterBeginPage (AppDelegate::enterBeginPage).
    void intoHome();

    // The local launch picture's name for a screen size in points.
    static std::string launchImageName(double width, double height);
    // The request body: acttype "6", channel "4", page size "10", index "0",
    // os "3" and the running short version.
    static fnd::Json requestBody();
    // The first advertisement item of a deciphered reply; none when the reply has
    // no item list, an empty one, or a first item that is not an object.
    static std::optional<fnd::Json> firstItem(const std::optional<fnd::Json>& reply);

    void viewDidLoad() override;

private:
    void showAdvertisement(const fnd::Json& item);
    void addSkipButton();
    void startCountdown();
    void stopCountdown();

    std::shared_ptr<ui::ImageView> adView_;
    std::shared_ptr<ui::ImageView> adImageView_;
    std::optional<fnd::Json> adData_;
    std::optional<std::string> acturl_;
    std::shared_ptr<ui::Button> timerBtn_;
    std::weak_ptr<fnd::Timer> adTimer_;
    int secondsCountDown_ = kCountdownSeconds;
};

}  // namespace kvn
