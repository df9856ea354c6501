#include "web/JsControlManager.h"

#include "platform/foundation/AppLog.h"

namespace kvn {

JsControlManager& JsControlManager::shareInstance() {
    static JsControlManager* const manager = new JsControlManager();
    return *manager;
}

void JsControlManager::callUniShare(const fnd::Json&, IndexViewController&, const std::shared_ptr<ui::JsBridge>&) {
    fnd::AppLog::log("JsControlManager: sharing is not available");
}

}  // namespace kvn
