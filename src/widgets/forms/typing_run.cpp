/*
 * Names the current typing run by counting the application's focus changes, watched from the first
 * call on.
 */
#include "widgets/forms/typing_run.h"

#include <QApplication>

namespace qm::widgets {

QString typingRun() {
    static int focusMoves = 0;
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [] { ++focusMoves; });
        return true;
    }();
    Q_UNUSED(watching);
    return QStringLiteral("typing:%1").arg(focusMoves);
}

}  // namespace qm::widgets
