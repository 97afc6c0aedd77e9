/*
 * Wraps non-empty text in a directional isolate, adding two characters for display.
 */
#include "widgets/helpers/left_to_right_runs.h"

namespace qm::widgets {

QString leftToRightRun(const QString& text) {
    if (text.isEmpty()) return text;
    return QChar(kLeftToRightIsolate) + text + QChar(kPopDirectionalIsolate);
}

}  // namespace qm::widgets
