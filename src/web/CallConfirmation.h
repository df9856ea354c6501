#pragma once
// Asks before the phone dials a number that a page or an app-call link gave, as
// the phone itself asks: an alert titled with the number, with "取消" and
// "呼叫". "呼叫" opens the "tel:" address (the phone dials); "取消" only closes.

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace kvn {

class CallConfirmation : public ui::AlertView, public ui::AlertViewDelegate {
public:
    static constexpr const char* kCallButton = "呼叫";
    static constexpr const char* kCancelButton = "取消";

    // Shows the alert for a "tel:" (or "tel://") address.
    static std::shared_ptr<CallConfirmation> ask(const std::string& address);
    // The number of a "tel:" address, as it stands ("10086" of "tel://10086").
    static std::string numberOf(const std::string& address);

    const std::string& address() const { return address_; }
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::string address_;
};

}  // namespace kvn
