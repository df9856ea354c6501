/*
 * Keeps one shared manager that feeds the photo browser and tracks voice playback.
 * showBrowserWithImages fills the photo list. photoNavigationController then makes the browser and
 * its navigation controller if they don't exist yet, and reloads the browser. The browser reads
 * the list back through the two data-source methods. Both controllers are kept for reuse, and the
 * start index of 0 is set only when the browser is first made.
 */
#include "chat/MessageReadManager.h"

#include "chat/MessageModel.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace kvn {

std::shared_ptr<MessageReadManager> MessageReadManager::defaultManager() {
    static std::mutex mutex;
    static std::once_flag once;
    static std::shared_ptr<MessageReadManager> manager;
    // call_once under the mutex makes the first caller create the manager; later callers get the
    // same instance.
    std::lock_guard lock(mutex);
    std::call_once(once, [] { manager = std::make_shared<MessageReadManager>(); });
    return manager;
}

void MessageReadManager::showBrowserWithImages(const std::vector<Photo>& images) {
    if (images.empty()) return;
    photos_.clear();
    for (const Photo& photo : images) {
        if (const auto* picture = std::get_if<std::shared_ptr<ui::Image>>(&photo))
            photos_.push_back(*picture);
        else
            photos_.push_back(ui::Image::fromFile(std::get<std::string>(photo)));
    }
}

std::shared_ptr<ui::PhotoBrowser> MessageReadManager::photoBrowser() {
    if (!browser_) {
        // The browser gets the manager as a weak pointer, which requires the manager to be owned
        // by a shared_ptr, as defaultManager ensures.
        browser_ = ui::PhotoBrowser::create(weak_from_this());
        browser_->displayActionButton = true;
        browser_->displayNavArrows = true;
        browser_->displaySelectionButtons = false;
        browser_->alwaysShowControls = false;
        browser_->wantsFullScreenLayout = true;
        browser_->zoomPhotosToFill = true;
        browser_->enableGrid = false;
        browser_->startOnGrid = false;
        browser_->setCurrentPhotoIndex(0);
    }
    return browser_;
}

std::shared_ptr<ui::NavigationController> MessageReadManager::photoNavigationController() {
    auto browser = photoBrowser();
    if (!navigation_) {
        navigation_ = ui::NavigationController::create(browser);
        navigation_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    }
    browser->reloadData();
    return navigation_;
}

std::size_t MessageReadManager::numberOfPhotosInPhotoBrowser() { return photos_.size(); }

std::shared_ptr<ui::Image> MessageReadManager::photoAtIndex(std::size_t index) {
    // An out-of-range index gives null rather than failing.
    return index < photos_.size() ? photos_[index] : nullptr;
}

void MessageReadManager::startMessageAudio(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->message) return;
    // Toggles the state, so a second start on the same model stops it.
    model->isPlaying = !model->isPlaying;
    if (model->isPlaying && !model->isPlayed) {
        model->isPlayed = true;
        // A non-object ext is replaced by an empty object before the flag is set, which drops that
        // earlier value.
        if (!model->message->ext.is_object()) model->message->ext = fnd::Json::object();
        model->message->ext["isPlayed"] = true;
        kit::InstantMessagingClient::shared()->updateMessage(model->message);
    }
}

void MessageReadManager::stopMessageAudio(const std::shared_ptr<MessageModel>& model) {
    if (model) model->isPlaying = false;
}

}  // namespace kvn
