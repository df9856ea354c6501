/*
 * Shows the call alert and dials on confirmation. ask stores the address, puts the number cut from
 * it by numberOf in the title, and makes the alert its own delegate. It then adds the cancel
 * button before the call button. clickedButtonAtIndex opens the stored address for any button that
 * is not the cancel button.
 */
#include "web/CallConfirmation.h"

#include "platform/ui/Application.h"

namespace kvn {

std::string CallConfirmation::numberOf(const std::string& address) {
    // Without a colon, npos + 1 wraps to 0, so the whole address is kept. For "tel:123", the cut
    // starts after the colon and gives "123".
    std::string number = address.substr(std::min<std::size_t>(address.find(':') + 1, address.size()));
    if (number.rfind("//", 0) == 0) number.erase(0, 2);
    return number;
}

std::shared_ptr<CallConfirmation> CallConfirmation::ask(const std::string& address) {
    auto alert = View::make<CallConfirmation>();
    alert->address_ = address;
    alert->setTitle(numberOf(address));
    alert->setDelegate(std::static_pointer_cast<ui::AlertViewDelegate>(alert));
    alert->setCancelButtonIndex(alert->addButtonWithTitle(kCancelButton));
    alert->addButtonWithTitle(kCallButton);
    alert->show();
    return alert;
}

void CallConfirmation::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    if (buttonIndex != cancelButtonIndex()) ui::Application::shared().openURL(address_);
}

}  // namespace kvn
