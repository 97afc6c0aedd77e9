#pragma once
// Asking the cloud for a newer version: the marker behind the red dot, the update dialogs and,
// for a manual check, the toasts.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "services/info_services.h"

namespace qm::pages {

class VersionUpdateAction {
public:
    // True when the server answered, whatever it answered. Silent but for the update dialogs
    // unless manual. A forced update's dialog never closes, so such a call never returns.
    static QCoro::Task<bool> checkAndShow(QWidget* context, bool manual,
                                          services::VersionUpdateService* service = nullptr);
};

// The main window's start-up check goes through checkAndShow.
void installVersionUpdate();

}  // namespace qm::pages
