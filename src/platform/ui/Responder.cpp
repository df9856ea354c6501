/*
 * Takes one step along the responder chain. A view goes to its view controller if viewController()
 * returns one, else to its superview. A controller goes to its loaded view's superview, else to
 * its parent. An empty View pointer marks the end, and isEndOfChain also treats an empty
 * controller pointer as the end.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

Responder nextResponder(const View& view) {
    if (auto controller = view.viewController()) return controller;
    return view.superview();
}

Responder nextResponder(const ViewController& controller) {
    if (controller.isViewLoaded()) {
        // Reached only once isViewLoaded holds; view() needs a non-const controller, hence the
        // cast.
        auto self = const_cast<ViewController&>(controller).view();
        if (auto superview = self->superview()) return superview;
    }
    if (auto parent = controller.parentViewController()) return parent;
    // The end of the chain is returned as the empty View alternative.
    return std::shared_ptr<View>();
}

Responder nextResponder(const Responder& responder) {
    if (const auto* view = std::get_if<std::shared_ptr<View>>(&responder)) {
        if (*view) return nextResponder(**view);
        return std::shared_ptr<View>();
    }
    const auto& controller = std::get<std::shared_ptr<ViewController>>(responder);
    if (controller) return nextResponder(*controller);
    return std::shared_ptr<View>();
}

bool isEndOfChain(const Responder& responder) {
    if (const auto* view = std::get_if<std::shared_ptr<View>>(&responder)) return *view == nullptr;
    return std::get<std::shared_ptr<ViewController>>(responder) == nullptr;
}

}  // namespace ui
