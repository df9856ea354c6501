#pragma once
// The page bridge's handler table of the web page screen: 44 registrations in
// the carriers' order ("serverVersion" twice, the later one in force). Each
// handler acts on the screen that owns the bridge, and does nothing once that
// screen is gone.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace ui {
class JsBridge;
class JsResponder;
}  // namespace ui

namespace kvn {

class IndexViewController;

// The handler names in registration order, read from the table the registration uses.
std::vector<std::string> webBridgeHandlerNames();

void registerWebBridgeHandlers(IndexViewController& screen, ui::JsBridge& bridge);

// A call's data as the handlers read it: a text as it is, an object or array
// as its JSON text; none for numbers, booleans, null and missing data.
std::optional<std::string> bridgeDataText(const fnd::Json& data);

// The message list of the stored push messages, as compact JSON text.
std::string bridgeMessageList();

// --- handlers the partner tab and the order pages share with this table ---
// "serverVersion": the app's short version.
void bridgeServerVersion(const fnd::Json& data, const ui::JsResponder& respond);
// "encrypDataWithdes" / "decrypDataWithdes": the body cipher with the body key.
void bridgeEncipher(const fnd::Json& data, const ui::JsResponder& respond);
void bridgeDecipher(const fnd::Json& data, const ui::JsResponder& respond);
// "goHomePage": the home tab, the main stack popped to its root.
void bridgeGoHomePage();
// "setShareContent": the share dictionary of the page's five values; none (logged)
// when the data is not a JSON object.
std::optional<fnd::Json> bridgeShareContent(const fnd::Json& data);
// "callUniShare": the page's own share dictionary; none when it is not a JSON object.
std::optional<fnd::Json> bridgeShareDictionary(const fnd::Json& data);

}  // namespace kvn
