// The window module's entry point: the window, as engine::WindowTable hands it to the app.
#include "platform/display/Display.h"
#include "platform/display/Toolkit.h"
#include "platform/engine/Engine.h"

// Hands the app the window module's functions as one table behind a C-linkage entry point, with
// openWindow turning the engine's WindowOptions into display::Options. The static table is built
// on the first call and lives for the process, so the returned pointer stays valid.
extern "C" const engine::WindowTable* kvnWindowTable() {
    static const engine::WindowTable table{
        .startEarly = display::startToolkitEarly,
        .displayProblem = display::displayProblem,
        .stopWaiting = display::stopWaiting,
        .openWindow =
            [](const engine::WindowOptions& options) {
                return display::open({.scale = options.scale, .screen = options.screen});
            },
        .closeWindow = display::close,
        .setCloseHandler = display::setCloseHandler,
        .setLostHandler = display::setLostHandler,
        .scale = display::scale,
        .setFrameObserver = display::setFrameObserver,
        .giveUpDisplay = display::giveUpDisplay,
    };
    return &table;
}
