// The engine module's entry point: the web engine and the window, as engine::Table
// hands them to the app.
#include "platform/display/Display.h"
#include "platform/engine/Engine.h"
#include "platform/webkit/WebKitEngine.h"

extern "C" const engine::Table* kvnEngineTable() {
    static const engine::Table table{
        .createWebView = webkit::createWebView,
        .newWebsiteDataStore = webkit::newWebsiteDataStore,
        .openWindow =
            [](const engine::WindowOptions& options) {
                return display::open({.scale = options.scale, .screen = options.screen});
            },
        .closeWindow = display::close,
        .setCloseHandler = display::setCloseHandler,
        .setLostHandler = display::setLostHandler,
        .scale = display::scale,
        .setFrameObserver = display::setFrameObserver,
    };
    return &table;
}
