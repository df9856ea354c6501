/*
 * Holds the process-wide store behind a mutex and makes a counting store on the first shared()
 * call. The counting store's clears only bump counters and post their completions to the main run
 * loop.
 */
#include "platform/ui/WebsiteDataStore.h"

#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {

std::mutex gMutex;
std::shared_ptr<WebsiteDataStore> gStore;

void completeLater(std::function<void()> completion) {
    if (completion) fnd::dispatch::main(std::move(completion));
}

}  // namespace

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::shared() {
    std::lock_guard lock(gMutex);
    if (!gStore) gStore = std::make_shared<CountingWebsiteDataStore>();
    return gStore;
}

void WebsiteDataStore::setShared(std::shared_ptr<WebsiteDataStore> store) {
    // Declared before the lock, so the replaced store is released after the mutex is unlocked.
    std::shared_ptr<WebsiteDataStore> old;
    std::lock_guard lock(gMutex);
    old = std::exchange(gStore, std::move(store));
}

void CountingWebsiteDataStore::clearCookies(std::function<void()> completion) {
    ++cookieClears;
    completeLater(std::move(completion));
}

void CountingWebsiteDataStore::clearURLCache(std::function<void()> completion) {
    ++cacheClears;
    // Nothing sets this back, so cachesResponses stays false for the rest of the store's life.
    cachesResponses_ = false;
    completeLater(std::move(completion));
}

void CountingWebsiteDataStore::clearWebsiteData(std::function<void()> completion) {
    ++dataClears;
    completeLater(std::move(completion));
}

}  // namespace ui
