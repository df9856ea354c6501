/*
 * Registers the real-name and activation screens with the shared class registry under their class
 * names. Some screens also get named operations that later openers call to hand over values from a
 * web page. It then wires the shell's real-name status hook to the user real-name data manager.
 * Three screens carry operations: the document upload and photo screens get "openWith", which
 * copies fields from a JSON object, and the document camera gets a block setter.
 * installRealNameServices runs the registration first and then replaces the shell hook.
 */
#include "realname/RealNameServices.h"

#include "core/JsonFields.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ClassRegistry.h"
#include "realname/AuditViewController.h"
#include "realname/CameraViewController.h"
#include "realname/DucomentsTakingpicturesViewController.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCameraViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRRealNameInfoViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "realname/JVRUploadSucessViewController.h"
#include "realname/NumberActivationViewController.h"
#include "realname/SuccessViewController.h"
#include "realname/UserRealNameDataManager.h"
#include "realname/VerifyPhoneViewController.h"
#include "shell/ShellServices.h"

namespace kvn {

namespace {

// The web page's order for new photos: its number and phone number (none when absent).
void openActivationPhotos(ui::ViewController& screen, const fnd::Json& fields) {
    // The operation is looked up by name, so the screen may be any view controller; anything other
    // than the photo screen, or fields that are not an object, leaves it untouched.
    auto* photos = dynamic_cast<DucomentsTakingpicturesViewController*>(&screen);
    if (!photos || !fields.is_object()) return;
    const auto text = [&](const char* key) { return jsonText(fields, key); };
    // Both members are assigned on every call, so a key the page leaves out replaces any earlier
    // value with none.
    photos->modifyOrder = text("modifyOrder");
    photos->deviceNumber = text("deviceNumber");
}

}  // namespace

void registerRealNameScreens() {
    auto& registry = ui::ClassRegistry::shared();
    // This screen is registered under a literal name; the others use their class's kClassName.
    registry.registerViewController<JVRCameraViewController>("JVRCameraViewController");
    registry.registerViewController<FaceRecognitionViewController>(FaceRecognitionViewController::kClassName);
    registry.registerViewController<JVRCertiSuccessViewController>(JVRCertiSuccessViewController::kClassName);
    // Openers by name (the bridge's "pullUpRealName") hand over the page's back address.
    ui::ClassRegistry::Operations certification;
    // Unlike the photo operation, backUrl changes only when the key is present and holds a string;
    // a missing or non-text value keeps the screen's current backUrl.
    certification.named["openWith"] = std::function<void(ui::ViewController&, const fnd::Json&)>(
        [](ui::ViewController& screen, const fnd::Json& fields) {
            auto* upload = dynamic_cast<JVRDocumentUploadViewController*>(&screen);
            if (!upload || !fields.is_object()) return;
            const auto it = fields.find("backUrl");
            if (it != fields.end() && it->is_string()) upload->backUrl = it->get<std::string>();
        });
    registry.registerViewController<JVRDocumentUploadViewController>(JVRDocumentUploadViewController::kClassName,
                                                                     std::move(certification));
    registry.registerViewController<JVRRealNameInfoViewController>(JVRRealNameInfoViewController::kClassName);
    registry.registerViewController<JVRSafeLevelViewController>(JVRSafeLevelViewController::kClassName);
    registry.registerViewController<JVRUploadSucessViewController>(JVRUploadSucessViewController::kClassName);
    registry.registerViewController<NumberActivationViewController>(NumberActivationViewController::kClassName);
    ui::ClassRegistry::Operations photoOperations;
    photoOperations.named["openWith"] =
        std::function<void(ui::ViewController&, const fnd::Json&)>(&openActivationPhotos);
    registry.registerViewController<DucomentsTakingpicturesViewController>(
        DucomentsTakingpicturesViewController::kClassName, std::move(photoOperations));
    registry.registerViewController<SuccessViewController>(SuccessViewController::kClassName);
    registry.registerViewController<AuditViewController>(AuditViewController::kClassName);
    // The bridge's "getCamera" makes the document camera by name and hands it the page's callback.
    ui::ClassRegistry::Operations camera;
    // The stored block is how the camera reports back; a screen of another type drops it.
    camera.named[CameraViewController::kSetBlock] = CameraViewController::SetBlock(
        [](ui::ViewController& screen, std::function<void(const std::optional<std::string>&)> block) {
            if (auto* documentCamera = dynamic_cast<CameraViewController*>(&screen))
                documentCamera->block = std::move(block);
        });
    registry.registerViewController<CameraViewController>(CameraViewController::kClassName, std::move(camera));
    registry.registerViewController<VerifyPhoneViewController>(VerifyPhoneViewController::kClassName);
}

void installRealNameServices() {
    registerRealNameScreens();
    // The hook replaces whatever getRealNameStatus held before. Each wrapper checks that the
    // shell's callback is set before calling it, so either may be left empty. A failure reaches
    // the shell only as the error's description text.
    ShellServices::shared().getRealNameStatus = [](ShellServices::RealNameSuccess success,
                                                   ShellServices::RealNameFailure failure) {
        UserRealNameDataManager::getRealNameSuccess(
            [success](const std::optional<fnd::Json>& record) {
                if (success) success(record);
            },
            [failure](const net::HttpError& error) {
                if (failure) failure(error.description);
            });
    };
}

}  // namespace kvn
