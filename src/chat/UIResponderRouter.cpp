#include "chat/UIResponderRouter.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace kvn {

namespace {

RouterEventResponder* takerOf(const ui::Responder& responder) {
    if (const auto* view = std::get_if<std::shared_ptr<ui::View>>(&responder))
        return dynamic_cast<RouterEventResponder*>(view->get());
    return dynamic_cast<RouterEventResponder*>(std::get<std::shared_ptr<ui::ViewController>>(responder).get());
}

}  // namespace

void UIResponderRouter::routerEventWithName(const ui::Responder& from, const std::string& eventName,
                                            const RouterUserInfo& userInfo) {
    for (ui::Responder at = from; !ui::isEndOfChain(at); at = ui::nextResponder(at)) {
        if (auto* taker = takerOf(at)) {
            taker->routerEventWithName(eventName, userInfo);
            return;
        }
    }
}

}  // namespace kvn
