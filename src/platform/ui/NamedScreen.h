#pragma once
// A screen the app's own code names (not one a page or a server names), made through
// the class registry. A name without a registration is a fault of the build: debug
// builds and the tests stop at once naming it; release builds log it and give none.

#include <memory>
#include <string>

namespace ui {

class ViewController;

std::shared_ptr<ViewController> screenNamed(const std::string& name);

}  // namespace ui
