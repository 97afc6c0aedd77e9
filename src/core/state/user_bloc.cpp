#include "core/state/user_bloc.h"

#include <QPointer>
#include <QTimer>

#include "core/settings/user_storage_service.h"
#include "foundation/app_logger.h"

namespace qm::core {

void UserBloc::add(UserInitialize) {
    QTimer::singleShot(0, this, [this] {
        try {
            user_ = UserStorageService::getCurrentUser();
        } catch (const std::exception& e) {
            // A broken stored record is taken as the visitor rather than stopping the window.
            AppLogger::warning(
                QStringLiteral("stored user unreadable: %1").arg(QString::fromUtf8(e.what())));
            user_.reset();
        }
        initialized_ = true;
        emit userInitialized();
    });
}

}  // namespace qm::core
