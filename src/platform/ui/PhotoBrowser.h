#pragma once
// A paged photo browser: one picture at a time over black, zoomed to fill or fitted,
// with arrows to the previous and next picture, an action button and a done button.
// The pictures come from a data source that it does not own.

#include "platform/ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace ui {

class Button;
class Image;
class ImageView;
class Label;

class PhotoBrowserDataSource {
public:
    virtual ~PhotoBrowserDataSource() = default;
    virtual std::size_t numberOfPhotosInPhotoBrowser() = 0;
    // None beyond the list.
    virtual std::shared_ptr<Image> photoAtIndex(std::size_t index) = 0;
};

class PhotoBrowser : public ViewController {
public:
    static std::shared_ptr<PhotoBrowser> create(std::weak_ptr<PhotoBrowserDataSource> dataSource);
    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDataSource> dataSource) : dataSource_(std::move(dataSource)) {}

    bool displayActionButton = true;
    bool displayNavArrows = false;
    bool displaySelectionButtons = false;
    bool alwaysShowControls = false;
    bool wantsFullScreenLayout = true;
    bool zoomPhotosToFill = true;
    bool enableGrid = true;
    bool startOnGrid = false;
    // What the action button does (the app's share sheet); none: nothing.
    std::function<void(const std::shared_ptr<Image>&)> onAction;

    // Reads the count again and shows the current picture (clamped to the list).
    void reloadData();
    std::size_t currentIndex() const { return currentIndex_; }
    void setCurrentPhotoIndex(std::size_t index);
    void showNextPhoto();
    void showPreviousPhoto();
    std::size_t photoCount() const { return count_; }

    // The shown parts, for tests.
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<Button>& previousButton() const { return previous_; }
    const std::shared_ptr<Button>& nextButton() const { return next_; }
    const std::shared_ptr<Button>& actionButton() const { return action_; }
    const std::shared_ptr<Button>& doneButton() const { return done_; }
    const std::shared_ptr<Label>& counterLabel() const { return counter_; }

    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override { return wantsFullScreenLayout; }

private:
    void show();

    std::weak_ptr<PhotoBrowserDataSource> dataSource_;
    std::size_t count_ = 0;
    std::size_t currentIndex_ = 0;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Button> previous_;
    std::shared_ptr<Button> next_;
    std::shared_ptr<Button> action_;
    std::shared_ptr<Button> done_;
    std::shared_ptr<Label> counter_;
};

}  // namespace ui
