/*
 * Shows one photo at a time from a weakly held data source, with done, previous, next and action
 * buttons and a position counter over the image. viewDidLoad builds the views, then calls
 * reloadData, which reads the photo count and clamps the current index. setCurrentPhotoIndex and
 * the arrow buttons move the index; they and reloadData call show once the view is loaded. The
 * source is locked afresh on each use, so a source that is gone reads as zero photos.
 */
#include "platform/ui/PhotoBrowser.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <string>

namespace ui {

std::shared_ptr<PhotoBrowser> PhotoBrowser::create(std::weak_ptr<PhotoBrowserDataSource> dataSource) {
    return ViewController::make<PhotoBrowser>(std::move(dataSource));
}

void PhotoBrowser::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(Color::white(0));
    const Rect bounds = root->bounds();
    const double w = bounds.size.width;
    const double h = bounds.size.height;
    imageView_ = ImageView::create(Rect::make(0, 0, w, h));
    imageView_->setClipsToBounds(true);
    root->addSubview(imageView_);

    // Buttons hold only a weak pointer, so they do not keep the browser alive, and a tap after it
    // is gone does nothing.
    std::weak_ptr<PhotoBrowser> weak = std::static_pointer_cast<PhotoBrowser>(shared_from_this());
    auto button = [&](const std::string& title, Rect frame, std::function<void(PhotoBrowser&)> action) {
        auto b = Button::create(ButtonType::Custom, frame);
        b->setTitle(title);
        b->setTitleColor(Color::white(1));
        b->setFont(Font::system(20));
        b->addTarget([weak, action](Control&) {
            if (auto self = weak.lock()) action(*self);
        }, ControlEventTouchUpInside);
        root->addSubview(b);
        return b;
    };
    done_ = button("完成", Rect::make(w - 70, 20, 60, 44), [](PhotoBrowser& self) {
        self.dismissViewController(true);
    });
    previous_ = button("‹", Rect::make(10, h - 54, 44, 44), [](PhotoBrowser& self) { self.showPreviousPhoto(); });
    next_ = button("›", Rect::make(64, h - 54, 44, 44), [](PhotoBrowser& self) { self.showNextPhoto(); });
    action_ = button("…", Rect::make(w - 54, h - 54, 44, 44), [](PhotoBrowser& self) {
        auto source = self.dataSource_.lock();
        // onAction gets the photo shown now; nothing happens without a handler or a live source.
        if (self.onAction && source) self.onAction(source->photoAtIndex(self.currentIndex_));
    });
    counter_ = Label::create(Rect::make(60, 20, w - 130, 44));
    counter_->setTextColor(Color::white(1));
    counter_->setTextAlignment(TextAlignment::Center);
    root->addSubview(counter_);
    reloadData();
}

void PhotoBrowser::reloadData() {
    auto source = dataSource_.lock();
    count_ = source ? source->numberOfPhotosInPhotoBrowser() : 0;
    // Keeps the index in range after the count shrinks: index 4 of 5 photos becomes index 2 when 3
    // remain; zero photos gives index 0.
    if (currentIndex_ >= count_) currentIndex_ = count_ ? count_ - 1 : 0;
    if (isViewLoaded()) show();
}

void PhotoBrowser::setCurrentPhotoIndex(std::size_t index) {
    // Clamps rather than rejects: index 9 with 4 photos shows the last one, index 3.
    currentIndex_ = count_ ? std::min(index, count_ - 1) : 0;
    if (isViewLoaded()) show();
}

void PhotoBrowser::showNextPhoto() {
    if (currentIndex_ + 1 < count_) setCurrentPhotoIndex(currentIndex_ + 1);
}

void PhotoBrowser::showPreviousPhoto() {
    if (currentIndex_ > 0) setCurrentPhotoIndex(currentIndex_ - 1);
}

void PhotoBrowser::show() {
    auto source = dataSource_.lock();
    imageView_->setContentMode(zoomPhotosToFill ? ContentMode::AspectFill : ContentMode::AspectFit);
    imageView_->setImage(source && count_ ? source->photoAtIndex(currentIndex_) : nullptr);
    // Arrows hide when there is a single photo; at either end the matching arrow stays visible but
    // disabled.
    const bool arrows = displayNavArrows && count_ > 1;
    previous_->setHidden(!arrows);
    next_->setHidden(!arrows);
    previous_->setEnabled(currentIndex_ > 0);
    next_->setEnabled(currentIndex_ + 1 < count_);
    action_->setHidden(!displayActionButton);
    // Reads "2 / 5" for the second of five photos; blank with one photo or none.
    counter_->setText(count_ > 1 ? std::to_string(currentIndex_ + 1) + " / " + std::to_string(count_) : std::string());
}

}  // namespace ui
