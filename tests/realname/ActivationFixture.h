#pragma once
// The activation screens against a carrier of the test's choosing: the in-process
// sandbox (carrier and face cloud) or a scripted loopback server, a signed-in
// subscriber, a window with a navigation stack, the photo album seeded with the
// card's three photos, and helpers that drive the screens as a person would.

#include "RealNameSandbox.h"
#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "platform/foundation/Json.h"
#include "platform/kits/LivenessBlob.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "realname/DucomentsTakingpicturesViewController.h"
#include "realname/ImagePickerViewController.h"
#include "support/LoopbackServer.h"
#include "support/PickerScript.h"
#include "support/ScriptedLivenessCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace activationtest {

// An API reply as the carrier sends it: the envelope's text enciphered with the BodyKey.
inline kvntest::LoopbackResponse carrierReply(const fnd::Json& envelope) {
    return kvntest::LoopbackResponse{
        200, {}, kvn::CommonFunc::base64StringFromText(fnd::writeJson(envelope), kvn::CommonFunc::bodyKey())};
}

// The JSON a request body carried, deciphered; none when it does not read.
inline std::optional<fnd::Json> sentBody(const kvntest::RecordedRequest& request) {
    const auto text = kvn::CommonFunc::textFromBase64String(request.body, kvn::CommonFunc::bodyKey());
    return text ? fnd::parseJson(*text) : std::nullopt;
}

// The deciphered body text, byte for byte.
inline std::string sentText(const kvntest::RecordedRequest& request) {
    return kvn::CommonFunc::textFromBase64String(request.body, kvn::CommonFunc::bodyKey()).value_or("");
}

class ActivationTest : public realnametest::RealNameSandboxTest {
protected:
    static constexpr const char* kLogin = "17011112222";

    void SetUp() override {
        RealNameSandboxTest::SetUp();
        settings.set("FaceCloudBase", server->url());
        settings.set("PhotoLibraryAccess", "authorized");
        settings.set("PhotoLibrarySeed", fnd::Json::array({"scene_idcard_front@2x.png", "scene_idcard_back@2x.png",
                                                           "scene_idcard_hand@2x.png"}));
        kvn::EBF::InformationStringWrite(fnd::writeJson(server->account(kLogin).value()["loginRecord"]));
        kvn::EBF::setlogin_type("1");
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        ui::ActionSheet::removeAllVisibleSheets();
        RealNameSandboxTest::TearDown();
    }

    // The carrier becomes `carrier` (the face cloud stays the sandbox).
    void useCarrier(const kvntest::LoopbackServer& carrier) { settings.set("ServerBase", carrier.url("")); }

    std::shared_ptr<kvn::DucomentsTakingpicturesViewController> pushPhotos() {
        auto photos = kvn::DucomentsTakingpicturesViewController::create();
        navigation->pushViewController(photos, false);
        clock.advance(1);
        return photos;
    }

    // Picture `k` (1 front, 2 back, 3 hand-held) through its button, the source choice
    // "从手机相册选择" and the album's picture `albumIndex` with its crop step.
    bool choosePhoto(kvn::DucomentsTakingpicturesViewController& photos, int k, std::size_t albumIndex) {
        (k == 1 ? photos.firstBtnClick() : k == 2 ? photos.secondBtnClick() : photos.thirdBtnClick());
        const auto sheets = ui::ActionSheet::visibleSheets();
        if (sheets.empty() || !sheets.back()->simulateTapButton(1)) return false;
        clock.advance(1);
        auto picker = std::dynamic_pointer_cast<kvn::ImagePickerViewController>(photos.presentedViewController());
        if (!picker || !kvntest::PickerScript::chooseFromAlbum(*picker, albumIndex)) return false;
        clock.advance(1);
        return !photos.presentedViewController();
    }

    // Picture `k` handed to the screen as the picker hands it over.
    void givePhoto(kvn::DucomentsTakingpicturesViewController& photos, int k) {
        photos.pickNum = k;
        photos.imageChooseFinish(ui::Image::filled(ui::Color::hex(0xE3F2FD + static_cast<uint32_t>(k)), {300, 190}, 1));
    }

    // Waits for the chain of checks to end (its HUD gone).
    bool settleChecks(kvn::DucomentsTakingpicturesViewController& photos) {
        const bool done = clock.runUntil([&] { return !photos.hud(); }, 30);
        clock.advance(1);
        return done;
    }

    // "title/message" of the alert on top; none shown gives "".
    static std::string alertShown() {
        const auto alerts = ui::AlertView::visibleAlerts();
        return alerts.empty() ? "" : alerts.back()->title() + "/" + alerts.back()->message();
    }
    // Taps "知道了" of the alert on top.
    void closeAlert() {
        const auto alerts = ui::AlertView::visibleAlerts();
        if (!alerts.empty()) alerts.back()->simulateTapButton(0);
        clock.advance(1);
    }

    // A liveness kit run that passes: four frames in a blob signed with the kit's key.
    static void passLiveness(kvntest::ScriptedLivenessKit& kit) {
        kit::LivenessBlob blob{{1, 3, 2, 4}, 1, 1, {}};
        for (int motion : {1, 3, 2, 4})
            blob.frames.push_back({motion, *ui::Image::named("scene_face_1")->jpegData(0.8)});
        kit.succeed(4, blob.write(fnd::Settings::shared().string(kit::LivenessBlob::kKeySetting)));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace activationtest
