#pragma once
// The sub-number gateway client: renews the gateway token, places relay calls and
// opens the sub-number mode on its personal-centre tab. One object for the run;
// main thread.
//
// A relay call asks the gateway ("ShortNumberService"/"callB") for a relay number
// for the number to call, stores it as the relay contact and has the phone dial it
// ("tel://" + relay number). A token the gateway refuses ("E100003") is renewed once
// per request; a second refusal of the resent request is that request's failure.

#include "core/XHGatewayRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

namespace ui {
class ProgressHUD;
}

namespace kvn {

class ComponentCall {
public:
    static ComponentCall& sharedComponent();

    // Requests a new token and stores it in the token file; true once it is stored.
    void requestTokenWithBlock(std::function<void(bool stored)> completion);
    // XHGatewayRequest::renewOnce with this client's token request.
    static bool renewOnce(const std::optional<std::string>& respCode, bool renewed, std::function<void()> resend,
                          std::function<void()> giveUp = {});
    // Places a relay call to the number (nothing for an empty one).
    void startCall(const std::optional<std::string>& number);
    // The sub-number mode on its personal-centre tab, above the main tab shell.
    static void gotoXiaoHaoPersonCenter();

    // Whether the gateway's relay number may be dialled: an optional "+" and 3 to 20 digits.
    static bool isDiallableRelayNumber(const std::string& number);
    // The gateway's relay contact name.
    static constexpr const char* kRelayContactName = "Korvena小号君";

    // The number of the relay call being placed.
    const std::optional<std::string>& callingNumber() const { return number_; }
    // The clock the token request signs with (whole seconds since 1970); tests set it.
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

private:
    ComponentCall() = default;
    void placeCall(bool renewed);
    void resend();
    void onCallReply(bool renewed, const XHGatewayRequest::Reply& reply, bool empty);
    static std::shared_ptr<ui::ProgressHUD> windowHud(const std::string& text);
    // The relay call's indicator: it goes with the call's own reply only.
    void showHud(const std::string& text);
    void hideHud();
    static void alert(const std::string& title, const std::optional<std::string>& message);

    std::optional<std::string> number_;
    std::function<std::int64_t()> clock_;
    std::shared_ptr<ui::ProgressHUD> hud_;
};

}  // namespace kvn
