#pragma once
// Installs the chat's services behind the shell's hooks: the customer-service account,
// the chat login and log-off, the conversation lookup and the emoji conversion of the
// message centre; the XMPP client as the kit when the settings name a chat server.
// Called once by the app before the launch.

namespace kvn {

void installChatServices();

}  // namespace kvn
