#include "realname/RealNameServices.h"

#include "realname/UserRealNameDataManager.h"
#include "shell/ShellServices.h"

namespace kvn {

void installRealNameServices() {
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
