/*
 * Runs the picker as a state machine over Stage. viewDidLoad either builds a capture session and
 * shows the camera, or shows the album. Each show method sets stage_, rebuilds everything under a
 * fresh stage view through clearStage, and adds its own bar. A shutter capture lands in picture_
 * and moves to Review; an album tap decodes the stored bytes again into picture_ and goes to
 * Editing or straight to finish. The bar buttons dispatch on stage_, and finish reports the
 * original, plus the pixel crop and cropped picture when editing is on.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/device/CaptureSession.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/CropFrameView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerBars.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Height of the black bottom bar used by the camera, review and editing stages.
constexpr double kBottomBar = 96;
// Height of the album's top bar; the grid starts below it.
constexpr double kAlbumBar = 64;
constexpr double kCellGap = 2;
// The album grid lays out square cells four to a row, with kCellGap points between them.
constexpr int kCellsPerRow = 4;

}  // namespace

// Default cancel handling, used by delegates that do not override it.
void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

std::shared_ptr<ImagePickerController> ImagePickerController::create() {
    return ViewController::make<ImagePickerController>();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    // Only the camera depends on hardware; every other source type reports available.
    if (type == ImagePickerSourceType::Camera) return device::CaptureDevice::defaultVideoDevice() != nullptr;
    return true;
}

std::shared_ptr<View> ImagePickerController::cropView() const { return crop_; }

Rect ImagePickerController::cropSquare() const {
    // crop_ is kept as a plain View, so it is cast back; with no editing square the result is an
    // empty rectangle.
    auto frame = std::dynamic_pointer_cast<CropFrameView>(crop_);
    return frame ? frame->cropFrame() : Rect{};
}

void ImagePickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white(0.875));
    if (sourceType_ == ImagePickerSourceType::Camera) {
        session_ = device::CaptureSession::create();
        session_->setSessionPreset("photo");
        output_ = device::StillImageOutput::create();
        device::CaptureError error;
        // A failed device input is only logged, so the session can end up holding an output
        // without an input; shoot then finds no video connection and returns.
        if (auto input = device::CaptureDeviceInput::create(device::CaptureDevice::defaultVideoDevice(), &error)) {
            if (session_->canAddInput(input)) session_->addInput(input);
        } else {
            fnd::AppLog::log("Camera unavailable: " + error.description);
        }
        if (session_->canAddOutput(output_)) session_->addOutput(output_);
        // showCamera starts the session only when the view is already visible; otherwise
        // viewWillAppear starts it.
        showCamera();
    } else {
        showAlbum();
    }
}

void ImagePickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The session restarts only on the camera stage, so reappearing on Review leaves it stopped.
    if (session_ && stage_ == Stage::Camera) session_->startRunning();
}

void ImagePickerController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (session_) session_->stopRunning();
}

// Removing the old stage view and resetting every handle leaves the accessors null for controls
// the new stage does not build.
void ImagePickerController::clearStage() {
    if (stageView_) stageView_->removeFromSuperview();
    stageView_ = View::create(view()->bounds());
    view()->addSubview(stageView_);
    preview_.reset();
    shutter_.reset();
    left_.reset();
    right_.reset();
    albumCancel_.reset();
    cells_.clear();
    crop_.reset();
}

// Both buttons go through leftTapped and rightTapped, which decide by stage_; an empty right title
// leaves right_ null.
void ImagePickerController::makeBottomBar(const std::string& leftTitle, const std::string& rightTitle) {
    const Rect b = view()->bounds();
    auto bar = View::create(Rect::make(0, b.height() - kBottomBar, b.width(), kBottomBar));
    bar->setBackgroundColor(Color::black());
    stageView_->addSubview(bar);
    auto weak = std::weak_ptr<ImagePickerController>(std::static_pointer_cast<ImagePickerController>(shared_from_this()));
    left_ = PickerBars::textButton(leftTitle, Rect::make(10, 0, 90, kBottomBar), Color::white(), [weak] {
        if (auto self = weak.lock()) self->leftTapped();
    });
    bar->addSubview(left_);
    if (!rightTitle.empty()) {
        right_ = PickerBars::textButton(rightTitle, Rect::make(b.width() - 100, 0, 90, kBottomBar), Color::white(),
                                        [weak] {
                                            if (auto self = weak.lock()) self->rightTapped();
                                        });
        bar->addSubview(right_);
    }
}

// ---- camera ----

void ImagePickerController::showCamera() {
    stage_ = Stage::Camera;
    clearStage();
    const Rect b = view()->bounds();
    stageView_->setBackgroundColor(Color::black());
    preview_ = CaptureVideoPreviewView::create(session_, Rect::make(0, 0, b.width(), b.height() - kBottomBar));
    preview_->setVideoGravity(VideoGravity::ResizeAspectFill);
    stageView_->addSubview(preview_);
    makeBottomBar("取消", "");
    auto weak = std::weak_ptr<ImagePickerController>(std::static_pointer_cast<ImagePickerController>(shared_from_this()));
    shutter_ = PickerBars::shutterButton(Point{b.width() / 2, b.height() - kBottomBar / 2}, [weak] {
        if (auto self = weak.lock()) self->shoot();
    });
    stageView_->addSubview(shutter_);
    if (session_ && isVisible()) session_->startRunning();
}

void ImagePickerController::shoot() {
    // shooting_ blocks a second capture until the first one answers; off the camera stage, or
    // without an output, nothing happens.
    if (shooting_ || stage_ != Stage::Camera || !output_) return;
    auto connection = output_->connectionWithVideo();
    if (!connection) {
        fnd::AppLog::log("Camera: no picture without a camera input");
        return;
    }
    int orientation = device::DeviceInfo::current()->orientation();
    // Orientation values outside 1 to 4 are sent as 1.
    connection->setVideoOrientation(orientation >= 1 && orientation <= 4 ? orientation : 1);
    shooting_ = true;
    auto weak = std::weak_ptr<ImagePickerController>(std::static_pointer_cast<ImagePickerController>(shared_from_this()));
    output_->captureStillImageAsynchronously(connection, [weak](std::optional<fnd::Bytes> jpeg,
                                                                std::optional<device::CaptureError> error) {
        auto self = weak.lock();
        if (!self) return;
        // The flag is cleared before decoding, so a failed or undecodable capture still lets the
        // next tap shoot.
        self->shooting_ = false;
        std::shared_ptr<Image> picture = jpeg ? Image::fromData(*jpeg) : nullptr;
        if (!picture) {
            fnd::AppLog::log("Camera: no picture (" + (error ? error->description : std::string("undecodable")) + ")");
            return;
        }
        self->shotArrived(std::move(picture));
    });
}

void ImagePickerController::shotArrived(std::shared_ptr<Image> picture) {
    // A shot that answers after the stage has changed is dropped.
    if (stage_ != Stage::Camera) return;
    picture_ = std::move(picture);
    if (session_) session_->stopRunning();
    showReview();
}

void ImagePickerController::showReview() {
    stage_ = Stage::Review;
    // Review shows the square only when editing is allowed.
    showPicture(allowsEditing_);
    makeBottomBar("重拍", "使用照片");
}

void ImagePickerController::showPicture(bool withSquare) {
    clearStage();
    stageView_->setBackgroundColor(Color::black());
    const Rect b = view()->bounds();
    const Rect area = Rect::make(0, 0, b.width(), b.height() - kBottomBar);
    auto shown = ImageView::create(area);
    shown->setContentMode(ContentMode::AspectFit);
    shown->setImage(picture_);
    stageView_->addSubview(shown);
    // The aspect-fit rectangle of the picture is also the area the square moves in; picture_ must
    // already be set.
    pictureRect_ = PickerBars::aspectFitRect(picture_->size(), area);
    if (withSquare) {
        crop_ = CropFrameView::create(CropFrameView::Mode::Square, area, pictureRect_);
        stageView_->addSubview(crop_);
    }
}

// ---- album ----

void ImagePickerController::showAlbum() {
    stage_ = Stage::Album;
    clearStage();
    stageView_->setBackgroundColor(Color::white());
    const Rect b = view()->bounds();
    auto bar = View::create(Rect::make(0, 0, b.width(), kAlbumBar));
    bar->setBackgroundColor(Color::hex(0xF7F7F7));
    auto title = Label::create(Rect::make(0, 20, b.width(), kAlbumBar - 20));
    title->setText("照片");
    title->setFont(Font::boldSystem(17));
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    auto weak = std::weak_ptr<ImagePickerController>(std::static_pointer_cast<ImagePickerController>(shared_from_this()));
    albumCancel_ = PickerBars::textButton("取消", Rect::make(b.width() - 70, 20, 60, kAlbumBar - 20),
                                          Color::hex(0x007AFF), [weak] {
                                              if (auto self = weak.lock()) self->cancel();
                                          });
    bar->addSubview(albumCancel_);
    auto line = View::create(Rect::make(0, kAlbumBar - 0.5, b.width(), 0.5));
    line->setBackgroundColor(Color::hex(0xC8C7CC));
    bar->addSubview(line);
    stageView_->addSubview(bar);

    auto grid = ScrollView::create(Rect::make(0, kAlbumBar, b.width(), b.height() - kAlbumBar));
    stageView_->addSubview(grid);
    const auto status = device::PhotoLibrary::authorizationStatus();
    // The status is requested once when undetermined and then read again; anything but Authorized
    // shows the note instead of cells.
    if (status == device::AuthorizationStatus::NotDetermined) device::Authorization::request("PhotoLibrary", 3);
    if (device::PhotoLibrary::authorizationStatus() != device::AuthorizationStatus::Authorized) {
        auto note = Label::create(Rect::make(20, 80, b.width() - 40, 60));
        note->setText("此应用没有权限访问您的照片");
        note->setTextColor(Color::hex(0x8E8E93));
        note->setTextAlignment(TextAlignment::Center);
        grid->addSubview(note);
        return;
    }
    // Cell side for four columns with three gaps: a width of 320 gives (320 − 6) / 4 = 78.5.
    const double side = (b.width() - kCellGap * (kCellsPerRow - 1)) / kCellsPerRow;
    // The library is read only on the first visit; coming back from Editing reuses the stored
    // bytes and thumbnails.
    if (albumPictures_.empty()) {
        auto library = device::PhotoLibrary::shared();
        for (const auto& asset : library->assets()) {
            auto bytes = library->dataOf(asset);
            const auto full = bytes ? Image::fromData(*bytes) : nullptr;
            if (!full) {
                fnd::AppLog::log("Album: skipped " + asset.identifier + " (does not decode)");
                continue;
            }
            // A thumbnail keeps the grid light; the full picture is decoded again for the choice.
            const double fill = std::max(side * 2 / full->pixelWidth(), side * 2 / full->pixelHeight());
            // fill is the scale at which the shorter side becomes twice the cell side. For side
            // 78.5 and a 3000×2000 photo, fill is 157/2000 = 0.0785, so redrawn gets 117.75×78.5
            // and 2. Pictures that would not shrink are used as they are.
            auto thumb =
                fill < 1 ? full->redrawn(Size{full->pixelWidth() * fill / 2, full->pixelHeight() * fill / 2}, 2) : full;
            albumPictures_.push_back(std::move(*bytes));
            // If the redraw fails, the full picture stands in as the thumbnail.
            albumThumbnails_.push_back(thumb ? thumb : full);
        }
    }
    for (std::size_t i = 0; i < albumPictures_.size(); ++i) {
        // Index i goes to column i % 4 and row i / 4; with side 78.5, i = 5 lands at x 80.5, y
        // 82.5.
        const double x = (i % kCellsPerRow) * (side + kCellGap), y = kCellGap + (i / kCellsPerRow) * (side + kCellGap);
        auto cell = ImageView::create(Rect::make(x, y, side, side));
        cell->setContentMode(ContentMode::AspectFill);
        cell->setClipsToBounds(true);
        cell->setUserInteractionEnabled(true);
        cell->setImage(albumThumbnails_[i]);
        // The tap captures the index, which stays valid because the stored bytes are only
        // appended, on the first visit.
        cell->addGestureRecognizer(TapGestureRecognizer::create([weak, i](GestureRecognizer&) {
            if (auto self = weak.lock()) self->pickAsset(i);
        }));
        grid->addSubview(cell);
        cells_.push_back(cell);
    }
    // Row count is rounded up: 9 pictures give 3 rows.
    const std::size_t rows = (albumPictures_.size() + kCellsPerRow - 1) / kCellsPerRow;
    grid->setContentSize(Size{b.width(), kCellGap + rows * (side + kCellGap)});
}

void ImagePickerController::pickAsset(std::size_t index) {
    // Taps after leaving the album, indexes out of range and entries that no longer decode are
    // ignored.
    if (stage_ != Stage::Album || index >= albumPictures_.size()) return;
    auto picture = Image::fromData(albumPictures_[index]);
    if (!picture) return;
    picture_ = std::move(picture);
    if (allowsEditing_) showEditing();
    else finish();
}

void ImagePickerController::showEditing() {
    stage_ = Stage::Editing;
    showPicture(true);
    makeBottomBar("取消", "选取");
}

// ---- buttons ----

void ImagePickerController::leftTapped() {
    // In Review the left button retakes: the shot is dropped and the camera shown again, which
    // restarts the session when visible. In Editing it returns to the album grid.
    switch (stage_) {
    case Stage::Camera: cancel(); break;
    case Stage::Review:
        picture_.reset();
        showCamera();
        break;
    case Stage::Editing: showAlbum(); break;
    case Stage::Album: break;
    }
}

void ImagePickerController::rightTapped() {
    // Only Review and Editing have a right button, and both choose the picture.
    if (stage_ == Stage::Review || stage_ == Stage::Editing) finish();
}

void ImagePickerController::finish() {
    // Nothing is reported without a chosen picture.
    if (!picture_) return;
    ImagePickerInfo info;
    info.originalImage = picture_;
    if (allowsEditing_) {
        auto frame = std::dynamic_pointer_cast<CropFrameView>(crop_);
        // Without a crop frame, the crop covers the whole picture.
        const Rect pixels = frame ? frame->cropPixels(picture_->pixelWidth(), picture_->pixelHeight())
                                  : Rect::make(0, 0, picture_->pixelWidth(), picture_->pixelHeight());
        info.cropRect = pixels;
        info.editedImage = picture_->cropped(pixels);
    }
    // keep holds the picker alive while the delegate may dismiss it and drop the last other
    // reference.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->imagePickerControllerDidFinishPickingMedia(*this, info);
}

void ImagePickerController::cancel() {
    // The same hold applies while cancelling; with no delegate, the picker dismisses itself.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->imagePickerControllerDidCancel(*this);
    else dismissViewController(true);
}

}  // namespace ui
