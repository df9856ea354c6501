#pragma once
// The platform's picture picker: takes a photo with the camera (live preview,
// shutter, then "重拍" / "使用照片") or picks one from the album grid (saved shots
// newest first, then the seed pictures), optionally followed by the editing step: a
// square over the picture, moved with one finger and scaled with a pinch, starting as
// the largest centred square ("取消" / "选取"; from the camera "重拍" / "使用照片").
//
// The delegate gets the original picture always, the edited picture and its crop
// rectangle (pixels of the original) only with editing on. The picker does not
// dismiss itself when a picture is chosen; cancelling calls the delegate's cancel,
// whose default dismisses the picker.

#include "platform/foundation/Bytes.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace device {
class CaptureSession;
class StillImageOutput;
}

namespace ui {

class Button;
class CaptureVideoPreviewView;
class Image;
class ImageView;
class Label;
class ScrollView;
class View;
class ImagePickerController;

enum class ImagePickerSourceType : int { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerInfo {
    std::shared_ptr<Image> originalImage;
    std::shared_ptr<Image> editedImage;   // with editing only
    std::optional<Rect> cropRect;         // with editing only; pixels of the original
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMedia(ImagePickerController& picker,
                                                            const ImagePickerInfo& info) = 0;
    // Default: dismisses the picker (animated).
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ViewController {
public:
    enum class Stage { Camera, Review, Album, Editing };

    static std::shared_ptr<ImagePickerController> create();
    // The camera needs a camera; the album is always there.
    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    // Set before the view loads.
    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- what a person sees and touches (for tests) ---
    Stage stage() const { return stage_; }
    const std::shared_ptr<Button>& shutterButton() const { return shutter_; }
    // The left and right buttons of the bottom bar ("取消", "重拍"; "使用照片", "选取")
    // and the album's "取消".
    const std::shared_ptr<Button>& leftButton() const { return left_; }
    const std::shared_ptr<Button>& rightButton() const { return right_; }
    const std::shared_ptr<Button>& albumCancelButton() const { return albumCancel_; }
    const std::vector<std::shared_ptr<View>>& albumCells() const { return cells_; }
    // The editing square and the area it moves in (the picture as shown).
    std::shared_ptr<View> cropView() const;
    Rect cropSquare() const;
    Rect pictureRect() const { return pictureRect_; }
    // The camera's live preview.
    const std::shared_ptr<CaptureVideoPreviewView>& previewView() const { return preview_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return sourceType_ == ImagePickerSourceType::Camera; }

private:
    void showCamera();
    void showReview();
    void showAlbum();
    void showEditing();
    // The chosen picture fitted above the bottom bar, with the editing square or without.
    void showPicture(bool withSquare);
    void clearStage();
    void makeBottomBar(const std::string& left, const std::string& right);
    void shoot();
    void shotArrived(std::shared_ptr<Image> picture);
    void pickAsset(std::size_t index);
    void finish();
    void cancel();
    void leftTapped();
    void rightTapped();

    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    Stage stage_ = Stage::Album;

    std::shared_ptr<device::CaptureSession> session_;
    std::shared_ptr<device::StillImageOutput> output_;
    bool shooting_ = false;

    std::shared_ptr<View> stageView_;
    std::shared_ptr<CaptureVideoPreviewView> preview_;
    std::shared_ptr<Button> shutter_, left_, right_, albumCancel_;
    std::vector<std::shared_ptr<View>> cells_;
    // The album's pictures as read, decoded again when one is chosen, and their
    // thumbnails: no full picture is kept while the album is open.
    std::vector<fnd::Bytes> albumPictures_;
    std::vector<std::shared_ptr<Image>> albumThumbnails_;
    std::shared_ptr<View> crop_;
    std::shared_ptr<Image> picture_;
    Rect pictureRect_;
};

}  // namespace ui
