#pragma once
// Where a page may send the app. Addresses that leave the web ("tel:", other
// apps' links) and signed app-call links count only when the top frame of a page
// of an allowed origin (WebBridgeOrigins) asked for them itself: never a frame
// inside the page, never a page of another origin. Addresses that leave the web
// need a tap as well, and a number is dialled only after the user confirms it.
// The login pseudo-URL opens a login screen under the same rule (the engine never
// hands over a server's redirect to it), and only when no login screen opened for it
// is on top already: the web page screen and the partner tab both ask here.

#include <memory>
#include <optional>
#include <string>

namespace ui {
struct WebNavigationAction;
class ViewController;
}  // namespace ui

namespace kvn {

class PageNavigationGate {
public:
    // Makes follow() the web views' handler of addresses that leave the web.
    static void install();
    // Whether the navigation is the top frame's own, on a page (`topDocument`) of an
    // allowed origin. The app's own loads are not.
    static bool fromCarrierTopFrame(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument);
    // Follows an address that leaves the web when the app itself loads it, or when a
    // tap in the top frame of an allowed page asked for it; "tel:" asks first.
    static void follow(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument);

    // Whether the page's navigation to the login pseudo-URL opens a login screen: the top
    // frame's own on a carrier page, with no login screen opened for it on top already.
    static bool opensLoginScreen(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument);
    // The same rule for a navigation a screen turns into a login screen by its own reading
    // of the address (the partner tab: an address that carries the pseudo-URL inside).
    static bool admitsLoginScreen(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument);
    // The login screen just opened for the login pseudo-URL (the last one counts).
    static void noteLoginScreen(const std::shared_ptr<ui::ViewController>& login);
    // Whether the login screen last opened for the login pseudo-URL is on top.
    static bool loginScreenOnTop();
};

}  // namespace kvn
