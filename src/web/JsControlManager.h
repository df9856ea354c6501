#pragma once
// What the page bridge hands on to the sharing flow. It starts empty: the
// sharing flow fills it in.

#include <memory>

#include "platform/foundation/Json.h"

namespace ui {
class JsBridge;
}

namespace kvn {

class IndexViewController;

class JsControlManager {
public:
    static JsControlManager& shareInstance();
    // Shares the page with the share dictionary; the screen and its bridge get the result.
    void callUniShare(const fnd::Json& shareDictionary, IndexViewController& screen,
                      const std::shared_ptr<ui::JsBridge>& bridge);

private:
    JsControlManager() = default;
};

}  // namespace kvn
