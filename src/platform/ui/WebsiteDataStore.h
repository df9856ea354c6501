#pragma once
// The web views' stored data: cookies, the URL cache and the rest of the
// websites' data (local storage, databases). The engine installs its store;
// until then a store that only counts what it was asked serves (tests).
//
// Completions run on the main run loop once the clearing has finished.

#include <functional>
#include <memory>

namespace ui {

class WebsiteDataStore {
public:
    virtual ~WebsiteDataStore() = default;

    // Deletes every cookie.
    virtual void clearCookies(std::function<void()> completion = {}) = 0;
    // Removes every cached response and sets the cache's disk and memory
    // capacities to 0 for the rest of the run.
    virtual void clearURLCache(std::function<void()> completion = {}) = 0;
    // Removes all other website data (local storage, databases, ...).
    virtual void clearWebsiteData(std::function<void()> completion = {}) = 0;
    // Whether the URL cache still keeps responses.
    virtual bool cachesResponses() const = 0;

    static std::shared_ptr<WebsiteDataStore> shared();
    // Installs the store (an empty pointer goes back to the counting one).
    static void setShared(std::shared_ptr<WebsiteDataStore> store);
};

// The store without an engine: counts the calls, completes on the next loop turn.
class CountingWebsiteDataStore : public WebsiteDataStore {
public:
    void clearCookies(std::function<void()> completion = {}) override;
    void clearURLCache(std::function<void()> completion = {}) override;
    void clearWebsiteData(std::function<void()> completion = {}) override;
    bool cachesResponses() const override { return cachesResponses_; }

    int cookieClears = 0;
    int cacheClears = 0;
    int dataClears = 0;

private:
    bool cachesResponses_ = true;
};

}  // namespace ui
