#pragma once
// The page bridge's handler table of the web page screen: 44 registrations in
// the carriers' order ("serverVersion" twice, the later one in force). Each
// handler acts on the screen that owns the bridge, and does nothing once that
// screen is gone.

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ui {
class JsBridge;
}

namespace kvn {

class IndexViewController;

// The handler names in registration order.
extern const char* const kWebBridgeHandlerNames[44];

void registerWebBridgeHandlers(IndexViewController& screen, ui::JsBridge& bridge);

// A call's data as the handlers read it: a text as it is, an object or array
// as its JSON text; none for numbers, booleans, null and missing data.
std::optional<std::string> bridgeDataText(const fnd::Json& data);

// The message list of the stored push messages, as compact JSON text.
std::string bridgeMessageList();

}  // namespace kvn
