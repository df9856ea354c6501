#include "realname/RealNameServices.h"

#include "platform/ui/ClassRegistry.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCameraViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/UserRealNameDataManager.h"
#include "shell/ShellServices.h"

namespace kvn {

void registerRealNameScreens() {
    auto& registry = ui::ClassRegistry::shared();
    registry.registerViewController<JVRCameraViewController>("JVRCameraViewController");
    registry.registerViewController<FaceRecognitionViewController>(FaceRecognitionViewController::kClassName);
    registry.registerViewController<JVRCertiSuccessViewController>(JVRCertiSuccessViewController::kClassName);
    registry.registerViewController<JVRDocumentUploadViewController>(JVRDocumentUploadViewController::kClassName);
}

void installRealNameServices() {
    registerRealNameScreens();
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
