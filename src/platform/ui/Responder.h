#pragma once
// The responder chain: from a view to its owning screen when it is a screen's root
// view, else to its superview; from a screen to the superview of its view, else to
// its parent screen. Events that climb the chain (named taps of table rows, ...)
// are handed from one responder to the next until one takes them.

#include <memory>
#include <variant>

namespace ui {

class View;
class ViewController;

// A view or a screen; an empty view pointer ends the chain.
using Responder = std::variant<std::shared_ptr<View>, std::shared_ptr<ViewController>>;

Responder nextResponder(const View& view);
Responder nextResponder(const ViewController& controller);
Responder nextResponder(const Responder& responder);
// True for the end of the chain.
bool isEndOfChain(const Responder& responder);

}  // namespace ui
