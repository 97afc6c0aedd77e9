#pragma once
// The server-environment dialogs of the debug panel: the choice, the confirmation and the
// result with its restart button. The choice takes effect at the next start.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

class QWidget;

namespace qm::debug_dev {

// The whole exchange from the panel's context; does nothing without a configuration or in a
// release build.
QCoro::Task<void> showEnvSwitchDialog(QWidget* context);

// "立即重启": closes the main window through its own close flow (which may ask to save) and,
// when it did close, ends the program with exit code 0. Tests replace it.
void setRestartHandler(std::function<void(QWidget* context)> restart);
void restartNow(QWidget* context);

// Gives the panel's environment action its dialogs; called once at start-up.
void installEnvSwitchDialog();

}  // namespace qm::debug_dev
