#pragma once
// The process-wide photo browser of the chat: the pictures to show and the navigation
// controller that holds the browser.

#include "platform/ui/PhotoBrowser.h"

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace ui {
class NavigationController;
}

namespace kvn {

class MessageReadManager : public ui::PhotoBrowserDataSource,
                           public std::enable_shared_from_this<MessageReadManager> {
public:
    // A picture, or the path of a picture file.
    using Photo = std::variant<std::shared_ptr<ui::Image>, std::string>;

    static std::shared_ptr<MessageReadManager> defaultManager();

    // Replaces the photo list by one photo per element; an empty list does nothing.
    void showBrowserWithImages(const std::vector<Photo>& images);
    // The navigation controller with the browser as its root (made once); every read
    // reloads the browser.
    std::shared_ptr<ui::NavigationController> photoNavigationController();
    std::shared_ptr<ui::PhotoBrowser> photoBrowser();

    std::size_t numberOfPhotosInPhotoBrowser() override;
    std::shared_ptr<ui::Image> photoAtIndex(std::size_t index) override;

    // Voice messages: playing state and the played flag (kept in the message's ext).
    void startMessageAudio(const std::shared_ptr<struct MessageModel>& model);
    void stopMessageAudio(const std::shared_ptr<struct MessageModel>& model);

private:
    std::vector<std::shared_ptr<ui::Image>> photos_;
    std::shared_ptr<ui::PhotoBrowser> browser_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

}  // namespace kvn
