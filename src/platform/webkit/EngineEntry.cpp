// The web module's entry point: the web engine, as engine::WebTable hands it to the app.
#include "platform/engine/Engine.h"
#include "platform/webkit/WebKitEngine.h"

extern "C" const engine::WebTable* kvnWebTable() {
    static const engine::WebTable table{
        .createWebView = webkit::createWebView,
        .newWebsiteDataStore = webkit::newWebsiteDataStore,
        .prepare = webkit::prepare,
    };
    return &table;
}
