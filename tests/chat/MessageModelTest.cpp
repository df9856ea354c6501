/*
 * Checks MessageModelManager's models for each body kind, the played flag it writes into voice
 * messages, sends through ChatSendHelper, and the MessageReadManager photo browser. Each test logs
 * in through the ChatTest fixture, and most also log in to the kit. Messages come from
 * im->deliverIncoming, and deliver() runs the pending sends to their final delivery state.
 */
#include "ChatFixture.h"

#include "chat/ChatSendHelper.h"
#include "chat/MessageExt.h"
#include "chat/MessageModel.h"
#include "chat/MessageReadManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

using namespace kvn;

namespace {

// pictureFile writes a 4×3 red picture's JPEG data under the test home and returns its path, for
// use as a thumbnail or photo.
class MessageModelTest : public kvntest::ChatTest {
protected:
    // A small PNG on disk.
    std::string pictureFile(const std::string& name) {
        auto picture = ui::Image::filled(ui::Color::hex(0xF64141), ui::Size{4, 3}, 1);
        const auto path = (home() / name).string();
        // If encoding fails, empty bytes are written, and the picture loads later then fail.
        const fnd::Bytes jpeg = picture->jpegData(0.8).value_or(fnd::Bytes());
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(path, std::string(jpeg.begin(), jpeg.end())));
        return path;
    }
};

}  // namespace

TEST_F(MessageModelTest, ModelPerBodyKind) {
    logIn();
    ASSERT_TRUE(chatLogin());
    const std::string thumb = pictureFile("thumb.jpg");

    // Text: emoji codes shown as emoji; from the service, so not the sender's.
    auto text = im->deliverIncoming(kService, kit::MessageBody::makeText("好[(D)]"));
    // Type 1 is the text model. The stored code "[(D)]" is shown as 👍, and a message from kService
    // is not the sender's.
    auto model = MessageModelManager::modelWithMessage(text);
    EXPECT_EQ(model->type, 1);
    EXPECT_EQ(model->content, "好👍");
    EXPECT_FALSE(model->isSender);
    EXPECT_EQ(model->username, kService);
    EXPECT_EQ(model->messageId(), text->messageId);

    // Received image: the remote address, the thumbnail picture from its file.
    kit::MessageBody image;
    image.type = kit::kMessageBodyImage;
    image.size = {800, 600};
    image.thumbnailSize = {200, 150};
    image.thumbnailLocalPath = thumb;
    image.remotePath = "http://127.0.0.1:5280/file/a.jpg";
    image.localPath = "/nowhere/a.jpg";
    // For a received image, the remote and local paths are copied as given. Only the thumbnail
    // picture is loaded from disk, and the full image stays empty.
    model = MessageModelManager::modelWithMessage(im->deliverIncoming(kService, image));
    EXPECT_EQ(model->size, (kit::ImSize{800, 600}));
    EXPECT_EQ(model->thumbnailSize, (kit::ImSize{200, 150}));
    EXPECT_EQ(model->imageRemoteURL, image.remotePath);
    EXPECT_EQ(model->localPath, "/nowhere/a.jpg");
    ASSERT_TRUE(model->thumbnailImage);
    EXPECT_FALSE(model->image);

    // A missing thumbnail file gives no picture.
    image.thumbnailLocalPath = "/nowhere/thumb.jpg";
    EXPECT_FALSE(MessageModelManager::modelWithMessage(im->deliverIncoming(kService, image))->thumbnailImage);

    // Video: the body's size in both, the thumbnail as local path and pictures.
    kit::MessageBody video = image;
    video.type = kit::kMessageBodyVideo;
    video.thumbnailLocalPath = thumb;
    model = MessageModelManager::modelWithMessage(im->deliverIncoming(kService, video));
    EXPECT_EQ(model->thumbnailSize, (kit::ImSize{800, 600}));
    EXPECT_EQ(model->localPath, thumb);
    EXPECT_TRUE(model->image && model->thumbnailImage);

    kit::MessageBody location;
    location.type = kit::kMessageBodyLocation;
    location.latitude = 31.2;
    location.longitude = 121.5;
    location.address = "上海";
    model = MessageModelManager::modelWithMessage(im->deliverIncoming(kService, location));
    EXPECT_EQ(model->address, "上海");
    EXPECT_DOUBLE_EQ(model->latitude, 31.2);
}

TEST_F(MessageModelTest, VoiceGetsItsPlayedFlagOnce) {
    logIn();
    ASSERT_TRUE(chatLogin());
    kit::MessageBody voice;
    voice.type = kit::kMessageBodyVoice;
    voice.duration = 7;
    auto bare = im->deliverIncoming(kService, voice);
    auto model = MessageModelManager::modelWithMessage(bare);
    EXPECT_EQ(model->time, 7);
    EXPECT_FALSE(model->isPlayed);
    // Reading an ext without the flag adds isPlayed:false to the message itself.
    EXPECT_EQ(bare->ext.dump(), R"({"isPlayed":false})");

    // An ext without the flag is left alone and reads unplayed; true reads played.
    auto other = im->deliverIncoming(kService, voice, {{"weichat", fnd::Json::object()}});
    EXPECT_FALSE(MessageModelManager::modelWithMessage(other)->isPlayed);
    EXPECT_EQ(other->ext.dump(), R"({"weichat":{}})");
    EXPECT_TRUE(MessageModelManager::modelWithMessage(im->deliverIncoming(kService, voice, {{"isPlayed", true}}))->isPlayed);

    // The flag was kept in the store: a new session reads it back.
    auto conversation = im->conversationForChatter(kService, 0);
    bool found = false;
    for (const auto& m : conversation->loadNumbersOfMessages(10, INT64_MAX))
        if (m->messageId == bare->messageId) found = m->ext.contains("isPlayed");
    EXPECT_TRUE(found);
}

TEST_F(MessageModelTest, SendingStampsTheOwnNameAndConvertsEmoji) {
    logIn();
    // Not logged in to the kit: the sender is the login number, and the send fails.
    auto early = ChatSendHelper::sendTextMessageWithString("😊", kService, false, false, CustomerServiceExt::ext(0));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->from, kNumber);
    EXPECT_TRUE(MessageModelManager::modelWithMessage(early)->isSender);
    EXPECT_EQ(early->deliveryState, kit::kDelivering);
    deliver();
    EXPECT_EQ(early->deliveryState, kit::kDeliveryFailed);

    ASSERT_TRUE(chatLogin());
    auto sent = ChatSendHelper::sendTextMessageWithString("你好😊", kService, false, false, CustomerServiceExt::ext(0));
    auto model = MessageModelManager::modelWithMessage(sent);
    // The body carries the emoji code "[):]", and the model turns it back into 😊.
    EXPECT_EQ(sent->messageBodies.front().text, "你好[):]");
    EXPECT_EQ(model->content, "你好😊");
    EXPECT_TRUE(model->isSender);
    EXPECT_EQ(model->status(), kit::kDelivering);
    deliver();
    // The model reads the live state.
    EXPECT_EQ(model->status(), kit::kDelivered);
    // The early failed send is not among the sent messages, so this one alone carries the
    // "shouqian" queue from ext(0).
    ASSERT_EQ(im->sentMessages().size(), 1u);
    EXPECT_EQ(im->sentMessages().back()->ext["weichat"]["queueName"], "shouqian");

    // A failed send and its retry.
    im->setSendError(kit::ImError{kit::ImError::kTimedOut, "timed out"});
    auto failing = ChatSendHelper::sendTextMessageWithString("再问", kService, false, false, {});
    deliver();
    EXPECT_EQ(failing->deliveryState, kit::kDeliveryFailed);
    im->setSendError(std::nullopt);
    im->asyncResendMessage(failing);
    deliver();
    EXPECT_EQ(failing->deliveryState, kit::kDelivered);

    // Pictures go with the JPEG options and the display name.
    auto picture = ChatSendHelper::sendImageMessageWithImage(ui::Image::filled(ui::Color::white(1), {2, 2}, 1),
                                                             kService, false, false, {});
    const auto& body = picture->messageBodies.front();
    EXPECT_EQ(body.type, kit::kMessageBodyImage);
    EXPECT_EQ(body.displayName, "image.jpg");
    ASSERT_TRUE(body.options);
    // The picture is sent as "image.jpg" with JPEG quality 0.6.
    EXPECT_DOUBLE_EQ(body.options->compressionQuality, 0.6);
}

TEST_F(MessageModelTest, PhotoBrowserManager) {
    auto manager = MessageReadManager::defaultManager();
    // The manager is a shared instance.
    EXPECT_EQ(manager, MessageReadManager::defaultManager());
    manager->showBrowserWithImages({});
    const auto before = manager->numberOfPhotosInPhotoBrowser();
    manager->showBrowserWithImages({});
    // An empty list leaves the browser's photo count as it was.
    EXPECT_EQ(manager->numberOfPhotosInPhotoBrowser(), before);

    const std::string file = pictureFile("photo.jpg");
    // Photos can be pictures or file paths. Index 1 is loaded from the 4-pixel-wide file, and an
    // index past the end gives null.
    manager->showBrowserWithImages({ui::Image::filled(ui::Color::white(1), {2, 2}, 1), file});
    EXPECT_EQ(manager->numberOfPhotosInPhotoBrowser(), 2u);
    ASSERT_TRUE(manager->photoAtIndex(1));
    EXPECT_EQ(manager->photoAtIndex(1)->pixelWidth(), 4);
    EXPECT_FALSE(manager->photoAtIndex(2));

    auto navigation = manager->photoNavigationController();
    // The navigation controller is made once and reused, with a cross-dissolve transition.
    EXPECT_EQ(navigation, manager->photoNavigationController());
    EXPECT_EQ(navigation->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    auto browser = manager->photoBrowser();
    // The view is loaded first so the browser's counts and buttons exist.
    browser->view();
    EXPECT_EQ(browser->photoCount(), 2u);
    EXPECT_TRUE(browser->zoomPhotosToFill);
    EXPECT_FALSE(browser->nextButton()->isHidden());
    browser->showNextPhoto();
    EXPECT_EQ(browser->currentIndex(), 1u);
    // At the last photo, showing the next leaves the index at 1.
    browser->showNextPhoto();
    EXPECT_EQ(browser->currentIndex(), 1u);
}
