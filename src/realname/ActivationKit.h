#pragma once
// What the number activation screens share: their requests to the carrier's API
// server ("/app/selectnetwork/..." and the like, enciphered with the BodyKey), the
// "%@" reading of reply values they keep, the check HUD on the application window,
// and the pair of "下一步" buttons (the active red one and the inactive grey one,
// exactly one of them visible).

#include "platform/foundation/Json.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Color;
class Image;
class ProgressHUD;
class View;
}  // namespace ui

namespace kvn {

class ActivationRequest {
public:
    // How a request ended: a reply with data (read or not), a reply without data, or a
    // transport failure (already logged).
    enum class Outcome { Reply, NoData, TransportError };
    // With Reply: the deciphered envelope, none when it does not decipher or parse.
    using Completion = std::function<void(Outcome outcome, const std::optional<fnd::Json>& envelope)>;

    // Posts the compact JSON text of `body` to the server base + `path`; the completion
    // runs once, later, on the main run loop.
    static void post(const std::string& path, const fnd::Json& body, Completion completion);

    // The value of `key` in an envelope that is an object; none when missing.
    static std::optional<fnd::Json> field(const std::optional<fnd::Json>& envelope, const char* key);
    // A kept reply value as "%@" writes it: texts as they are, numbers as numbers,
    // JSON null "<null>", a missing value "(null)".
    static std::string describe(const std::optional<fnd::Json>& value);
    // A kept reply value as a text property takes it: none when missing or JSON null.
    static std::optional<std::string> textOf(const std::optional<fnd::Json>& value);
};

// The spinner "认证中..." (at least 150 × 100 points) on the application window.
std::shared_ptr<ui::ProgressHUD> showActivationHud();

// The two "下一步" buttons of an activation screen, made on first need inside
// `parent` at `frame`, afterwards only shown or hidden.
class ActivationNextButtons {
public:
    ActivationNextButtons() = default;
    ActivationNextButtons(std::weak_ptr<ui::View> parent, ui::Rect frame, std::function<void()> action)
        : parent_(std::move(parent)), frame_(frame), action_(std::move(action)) {}

    // The active button: brand red with a darker pressed background, white title,
    // corner radius 4, the action on a tap. Hides the grey one.
    void createRedBottonBtn();
    // The inactive button: grey, white title, corner radius 4, no action. Hides the red one.
    void createGrayBottonBtn();
    bool isActive() const;

    const std::shared_ptr<ui::Button>& redBottomBtn() const { return red_; }
    const std::shared_ptr<ui::Button>& grayBottomBtn() const { return gray_; }

    // A 1 × 1 point picture of one colour.
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color);

private:
    std::shared_ptr<ui::Button> make(bool active);

    std::weak_ptr<ui::View> parent_;
    ui::Rect frame_;
    std::function<void()> action_;
    std::shared_ptr<ui::Button> red_, gray_;
};

}  // namespace kvn
